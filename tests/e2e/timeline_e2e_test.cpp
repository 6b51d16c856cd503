// The batch's timeline through the real LumbrelBatch.exe: the /trace file as
// a viewer parses it, set against the stand-in builder's own log of when it
// ran, and the picture written beside the record.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_record.h"
#include "e2e/console_batch_driver.h"
#include "e2e/standin_tree_fixture.h"
#include "support/json_reader.h"
#include "support/temp_tree.h"
#include "support/xml_file.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;

constexpr char kGuid[] = "Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#";

// When the builder itself says it ran, in the system's 100-ns ticks.
struct BuilderSpan {
    std::uint64_t start = 0, end = 0;
};

std::map<std::wstring, BuilderSpan> BuilderSpans(const std::wstring& path) {
    std::map<std::wstring, BuilderSpan> spans;
    for (const std::string& line : test::SplitLines(test::ReadBytes(path))) {
        const size_t first = line.find(' '), second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::uint64_t at = std::stoull(line.substr(first + 1, second - first - 1));
        BuilderSpan& span = spans[test::FromUtf8(line.substr(second + 1))];
        (line.substr(0, first) == "start" ? span.start : span.end) = at;
    }
    return spans;
}

struct TraceBuild {
    int lane = 0;
    std::uint64_t ts = 0, dur = 0;
    std::string outcome;
};

class TimelineEndToEndTest : public test::StandinTreeTest {
protected:
    void SetUp() override {
        StandinTreeTest::SetUp();
        SetEnvironmentVariableW(L"LUMBREL_STANDIN_TIMELINE", builderLog.c_str());
    }
    void TearDown() override { SetEnvironmentVariableW(L"LUMBREL_STANDIN_TIMELINE", nullptr); }

    // The picture of this test's batch: the newest page beside a record that
    // names this tree. Wine gives out the same process ids run after run, so
    // an earlier run's tree may have had this very path.
    std::wstring PageOfThisBatch() const {
        const std::wstring folder = WithBackslash(BatchRecordFolder());
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((folder + L"batch-*.html").c_str(), &found);
        std::wstring page;
        FILETIME newest{};
        if (search == INVALID_HANDLE_VALUE) return page;
        do {
            const std::wstring candidate = folder + found.cFileName;
            if ((page.empty() || CompareFileTime(&found.ftLastWriteTime, &newest) > 0) &&
                test::FromUtf8(test::ReadBytes(candidate)).find(Tree() + L"\\") != std::wstring::npos) {
                page = candidate;
                newest = found.ftLastWriteTime;
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return page;
    }
    static std::wstring WithBackslash(std::wstring path) {
        if (!path.empty() && path.back() != L'\\') path += L'\\';
        return path;
    }

    std::wstring builderLog = workspace.Path(L"builders.log");
    std::wstring trace = workspace.Path(L"batch trace.json");
};

// Three lanes over a tree where App waits on Core: one complete event per
// build, each in a lane no other build of it overlaps, around the times the
// builder itself logged; the project that waited names what it waited on; a
// failure carries its outcome and exit code; the page beside the record has
// one bar per build.
TEST_F(TimelineEndToEndTest, TheTraceHasOneEventPerBuildAroundTheBuildersOwnTimesAndThePageOneBarEach) {
    Make(L"Lib\\Core.vbp", "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\nStandinRunMs=1500\r\n");
    Make(L"App.vbp", "Type=Exe\r\nExeName32=\"App.exe\"\r\nPath32=\"bin\"\r\n" + std::string(kGuid) +
                         "bin\\Core.dll#Core\r\n");
    Make(L"Tools\\A.vbp", "Type=Exe\r\nStandinRunMs=800\r\n");
    Make(L"Tools\\B.vbp", "Type=Exe\r\nStandinRunMs=800\r\n");
    Make(L"Tools\\Broken.vbp", "Type=Exe\r\nStandinExitCode=1\r\n");

    const test::ConsoleBatchRun run = test::RunConsoleBatch(
        {L"/make32", Tree(), L"/order", L"deps", L"/jobs", L"3", L"/trace", trace}, workspace.Path(L""), 120s);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.out);
    ASSERT_FALSE(test::FileExists(trace + L".tmp"));

    std::string error;
    const std::optional<test::JsonValue> parsed = test::ParseJson(test::ReadBytes(trace), &error);
    ASSERT_TRUE(parsed) << error;
    const test::JsonValue& events = (*parsed)["traceEvents"];
    ASSERT_EQ(events.kind, test::JsonValue::Kind::Array);
    const std::uint64_t startedAt = std::stoull((*parsed)["otherData"]["startedAtFileTime"].text);

    std::map<std::string, TraceBuild> builds;
    std::map<int, std::string> laneNames;
    std::string processName;
    for (const test::JsonValue& event : events.items) {
        const std::string phase = event["ph"].text;
        if (phase == "M" && event["name"].text == "process_name") processName = event["args"]["name"].text;
        if (phase == "M" && event["name"].text == "thread_name")
            laneNames[static_cast<int>(event["tid"].number)] = event["args"]["name"].text;
        if (phase != "X") continue;
        EXPECT_EQ(event["pid"].number, 1);
        TraceBuild build{static_cast<int>(event["tid"].number), static_cast<std::uint64_t>(event["ts"].number),
                         static_cast<std::uint64_t>(event["dur"].number), event["args"]["outcome"].text};
        EXPECT_TRUE(builds.emplace(event["name"].text, build).second) << event["name"].text;
        if (event["name"].text == "App.vbp") {
            ASSERT_EQ(event["args"]["waitedOn"].items.size(), 1u);
            EXPECT_EQ(event["args"]["waitedOn"].items[0].text, ToUtf8(L"Lib\\Core.vbp"));
        }
        if (event["name"].text == ToUtf8(L"Tools\\Broken.vbp")) {
            EXPECT_EQ(event["args"]["exitCode"].text, "1");
            EXPECT_EQ(event["args"]["reason"].text, ToUtf8(L"終了ｺｰﾄﾞ 1"));
        }
    }
    EXPECT_EQ(processName, "Lumbrel");
    ASSERT_EQ(builds.size(), 5u);
    EXPECT_EQ(builds[ToUtf8(L"Tools\\Broken.vbp")].outcome, ToUtf8(L"異常終了"));

    const std::map<std::wstring, BuilderSpan> spans = BuilderSpans(builderLog);
    std::map<int, std::vector<std::pair<std::uint64_t, std::uint64_t>>> byLane;
    for (const auto& [name, build] : builds) {
        EXPECT_GE(build.lane, 1);
        EXPECT_LE(build.lane, 3);
        EXPECT_TRUE(laneNames.contains(build.lane)) << build.lane;
        byLane[build.lane].push_back({build.ts, build.ts + build.dur});
        // The event starts before the builder was started and ends after it
        // ended: in ticks of 100 ns from the batch's start, a microsecond's grain aside.
        const auto span = spans.find(Tree() + L"\\" + test::FromUtf8(name));
        ASSERT_NE(span, spans.end()) << name;
        ASSERT_GT(span->second.start, startedAt);
        EXPECT_LE(build.ts * 10, span->second.start - startedAt) << name;
        EXPECT_GE((build.ts + build.dur) * 10 + 10, span->second.end - startedAt) << name;
    }
    for (auto& [lane, spansOfLane] : byLane) {
        std::sort(spansOfLane.begin(), spansOfLane.end());
        for (size_t i = 1; i < spansOfLane.size(); ++i)
            EXPECT_LE(spansOfLane[i - 1].second, spansOfLane[i].first) << "lane " << lane;
    }

    const std::wstring page = PageOfThisBatch();
    ASSERT_FALSE(page.empty());
    const test::XmlFile xml(page, L"xmlns:s='http://www.w3.org/2000/svg' xmlns:h='http://www.w3.org/1999/xhtml'");
    ASSERT_TRUE(xml.Parsed()) << testing::PrintToString(xml.Error());
    EXPECT_EQ(xml.Count(L"(//s:svg)[1]//s:rect[starts-with(@class, 'bar')]"), 5u);
    // Named by the folder that was built, with the lanes it was given and the one failure.
    EXPECT_EQ(xml.Texts(L"//h:h1"), std::vector<std::wstring>{L"ﾋﾞﾙﾄﾞの経過: " + Tree()});
    EXPECT_EQ(xml.Texts(L"//h:table[@class = 'summary']/h:tr[h:th = 'ﾚｰﾝと設定']/h:td").at(0).substr(0, 5), L"3ﾚｰﾝ、");
    EXPECT_EQ(xml.Count(L"//h:table[@class = 'failures']//h:a[contains(., 'Broken.vbp')]"), 1u);
}

// Up-to-date projects need no builder: they are instant events, and the
// trace is still whole.
TEST_F(TimelineEndToEndTest, ProjectsLeftAloneAreInstantEvents) {
    Make(L"A.vbp", "Type=Exe\r\nExeName32=\"A.exe\"\r\n");
    Make(L"B.vbp", "Type=Exe\r\nExeName32=\"B.exe\"\r\n");
    const std::vector<std::wstring> args = {L"/make32", Tree(), L"/changed", L"/trace", trace};
    ASSERT_EQ(test::RunConsoleBatch(args, workspace.Path(L""), 120s).exitCode, 0u);
    const test::ConsoleBatchRun second = test::RunConsoleBatch(args, workspace.Path(L""), 120s);
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(second.exitCode, 0u) << testing::PrintToString(second.out);

    const std::optional<test::JsonValue> parsed = test::ParseJson(test::ReadBytes(trace));
    ASSERT_TRUE(parsed);
    std::vector<std::string> instants;
    for (const test::JsonValue& event : (*parsed)["traceEvents"].items) {
        EXPECT_NE(event["ph"].text, "X");
        if (event["ph"].text == "i") instants.push_back(event["name"].text + " " + event["args"]["outcome"].text);
    }
    EXPECT_EQ(instants, (std::vector<std::string>{"A.vbp " + ToUtf8(L"最新"), "B.vbp " + ToUtf8(L"最新")}));
}

}  // namespace
}  // namespace lumbrel

// The trace's events as a viewer reads them: what held each build back; the
// trace file on disk as the run goes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/trace_file.h"
#include "support/json_reader.h"
#include "support/temp_tree.h"
#include "support/test_services.h"
#include "support/wait_until.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"

namespace lumbrel {
namespace {

TEST(ChromeTraceTest, EachBuildNamesWhatHeldItBackAndWhy) {
    std::vector<BatchProject> projects(3);
    const wchar_t* names[] = {L"Core.vbp", L"Data.vbp", L"Grid.vbp"};
    for (size_t i = 0; i < projects.size(); ++i) projects[i].fullPath = std::wstring(L"C:\\Tree\\") + names[i];
    BatchTimeline timeline;
    timeline.lanes = 1;
    timeline.endUs = 3'000;
    for (size_t i = 0; i < 3; ++i) {
        TimelineBuild build;
        build.project = i;
        build.startUs = i * 1'000;
        build.endUs = build.startUs + 1'000;
        build.ended = true;
        build.outcomeWord = L"正常終了";
        timeline.builds.push_back(build);
    }
    timeline.builds[1].held = {HoldKind::Builder, 0, {}};
    timeline.builds[2].held = {HoldKind::SharedFile, 1, L"mPublic.OBJ"};

    std::string error;
    const std::optional<test::JsonValue> trace = test::ParseJson(ChromeTrace(timeline, projects, L"C:\\Tree\\"), &error);
    ASSERT_TRUE(trace) << error;
    std::vector<std::pair<std::string, std::string>> held;
    for (const test::JsonValue& event : (*trace)["traceEvents"].items) {
        if (event["ph"].text != "X") continue;
        const test::JsonValue& by = event["args"]["heldBy"];
        const test::JsonValue& why = event["args"]["heldFor"];
        held.emplace_back(by.kind == test::JsonValue::Kind::Null ? "null" : by.text,
                          why.kind == test::JsonValue::Kind::Null ? "null" : why.text);
    }
    EXPECT_EQ(held, (std::vector<std::pair<std::string, std::string>>{
                        {"null", "null"}, {"Core.vbp", ToUtf8(L"ﾋﾞﾙﾀﾞ待ち")}, {"Data.vbp", ToUtf8(L"共有ﾌｧｲﾙ: mPublic.OBJ")}}));
}

// A viewer that reads the trace while the run writes it keeps it from being
// replaced for that moment: the change is written a second later, though
// nothing changes after it (a build that hangs), as a killed run needs.
TEST(TraceFileTest, AChangeAReaderKeptFromTheFileIsWrittenASecondLater) {
    test::TempTree tree;
    test::TestServices services;
    services.clock = 20000u;
    const std::wstring path = tree.Path(L"trace.json");
    std::vector<BatchProject> projects(1);
    projects[0].fullPath = tree.Path(L"a.vbp");
    TraceFile trace(path, projects, tree.root(), services);
    BatchTimeline timeline;
    timeline.lanes = 1;
    TimelineBuild build;
    build.ended = true;
    build.outcomeWord = L"正常終了";
    timeline.builds.push_back(build);
    const auto holdsTheBuild = [&] {
        const std::optional<test::JsonValue> parsed = test::ParseJson(test::ReadBytes(path));
        if (!parsed) return false;
        for (const test::JsonValue& event : (*parsed)["traceEvents"].items) {
            if (event["name"].text == "a.vbp" && event["args"]["outcome"].text == ToUtf8(L"正常終了"))
                return true;
        }
        return false;
    };

    *services.clock += 1000;
    {
        const FileHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(reader);
        trace.Changed(timeline);
    }
    ASSERT_FALSE(holdsTheBuild()) << "the reader did not keep the file from being replaced";
    *services.clock += 1000;
    MSG message;
    EXPECT_TRUE(test::WaitUntil([&] {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        return holdsTheBuild();
    }));
}

}  // namespace
}  // namespace lumbrel

// The trace's events as a viewer reads them: what held each build back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/trace_file.h"
#include "support/json_reader.h"
#include "toolkit/encoding.h"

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

}  // namespace
}  // namespace lumbrel

// The batch's timeline: lanes as the engine fills them, what each build
// waited for, the chain that decided the batch's length, and the picture
// beside the record as a strict XML reader sees it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_timeline.h"
#include "batch/timeline_page.h"
#include "support/temp_tree.h"
#include "support/xml_file.h"

namespace lumbrel {
namespace {

constexpr wchar_t kPageNamespaces[] =
    L"xmlns:h='http://www.w3.org/1999/xhtml' xmlns:s='http://www.w3.org/2000/svg'";

std::vector<BatchProject> Projects(const std::vector<std::vector<size_t>>& dependencies) {
    std::vector<BatchProject> projects;
    for (size_t i = 0; i < dependencies.size(); ++i) {
        BatchProject project;
        project.fullPath = L"C:\\Tree\\P" + std::to_wstring(i) + L".vbp";
        project.listIndex = i;
        project.dependencies = dependencies[i];
        projects.push_back(project);
    }
    return projects;
}

ProjectEnd Outcome(EndKind kind, std::uint32_t exitCode) {
    ProjectEnd end;
    end.kind = kind;
    end.build.exitCode = exitCode;
    return end;
}

// A lane is the lowest one free when the build starts, so no two builds of a
// lane overlap and the count never passes the builders that ran at once.
TEST(TimelineRecorderTest, GivesEachBuildTheLowestFreeLaneAndWhatItWaitedFor) {
    // P3 waits on P0 and P1; P4 on P3.
    const std::vector<BatchProject> projects = Projects({{}, {}, {}, {0, 1}, {3}});
    TimelineRecorder recorder(projects);
    recorder.Started(0);
    recorder.Started(1);
    recorder.Started(2);
    recorder.Ended(1, Outcome(EndKind::Built, 0));
    recorder.Ended(0, Outcome(EndKind::Built, 0));
    recorder.Started(3);  // lane 1 or 2 is free again: the lowest, 1
    recorder.Ended(2, Outcome(EndKind::Failed, 1));
    recorder.Ended(3, Outcome(EndKind::Built, 0));
    ProjectEnd notBuilt = EndOfKind(EndKind::NotBuiltForDependency);
    notBuilt.dependency = 3;
    notBuilt.file = projects[3].fullPath;
    recorder.Ended(4, notBuilt);
    recorder.Finish();

    const BatchTimeline& timeline = recorder.Timeline();
    ASSERT_EQ(timeline.builds.size(), 4u);
    EXPECT_EQ(timeline.lanes, 3);
    const std::vector<int> lanes = {timeline.builds[0].lane, timeline.builds[1].lane, timeline.builds[2].lane,
                                    timeline.builds[3].lane};
    EXPECT_EQ(lanes, (std::vector<int>{1, 2, 3, 1}));
    // P3 waited for whichever of P0 and P1 ended last: P0.
    ASSERT_TRUE(timeline.builds[3].waitedFor.has_value());
    EXPECT_EQ(timeline.builds[*timeline.builds[3].waitedFor].project, 0u);
    EXPECT_EQ(timeline.builds[2].outcomeWord, L"異常終了");
    EXPECT_EQ(timeline.builds[2].exitCode, 1u);
    ASSERT_EQ(timeline.marks.size(), 1u);
    EXPECT_EQ(timeline.marks[0].word, L"中止");
    for (const TimelineBuild& build : timeline.builds) {
        EXPECT_TRUE(build.ended);
        EXPECT_LE(build.startUs, build.endUs);
        EXPECT_LE(build.endUs, timeline.endUs);
    }
}

TEST(TimelineRecorderTest, ABuildTheWindowsEndLeftRunningIsInterruptedAtTheEnd) {
    const std::vector<BatchProject> projects = Projects({{}, {}});
    TimelineRecorder recorder(projects);
    recorder.Started(0);
    recorder.Started(1);
    recorder.Interrupted(0);
    recorder.Finish();
    const BatchTimeline& timeline = recorder.Timeline();
    ASSERT_EQ(timeline.builds.size(), 2u);
    EXPECT_EQ(timeline.builds[0].outcomeWord, L"中断");
    EXPECT_EQ(timeline.builds[1].outcomeWord, L"中断");
    EXPECT_FALSE(timeline.builds[1].exitCode.has_value());
}

TimelineBuild Build(size_t project, int lane, std::uint64_t start, std::uint64_t end,
                    std::optional<size_t> waitedFor = std::nullopt, const wchar_t* word = L"正常終了") {
    TimelineBuild build;
    build.project = project;
    build.lane = lane;
    build.startUs = start;
    build.endUs = end;
    build.ended = true;
    build.outcomeWord = word;
    build.kind = std::wstring(word) == L"異常終了" ? EndKind::Failed : EndKind::Built;
    build.exitCode = 0;
    build.waitedFor = waitedFor;
    return build;
}

// The chain runs back from the build that ended last through what each
// waited for, not through whatever ran longest.
TEST(LongestChainTest, RunsBackFromTheLastEndThroughWhatEachWaitedFor) {
    BatchTimeline timeline;
    timeline.builds = {Build(0, 1, 0, 5'000'000),             // long, but nothing waited on it
                       Build(1, 2, 0, 1'000'000),             //
                       Build(2, 2, 1'000'000, 3'000'000, 1),  // waited for 1
                       Build(3, 3, 3'100'000, 6'000'000, 2)};  // waited for 2, ended last
    EXPECT_EQ(LongestChain(timeline), (std::vector<size_t>{1, 2, 3}));
    EXPECT_TRUE(LongestChain(BatchTimeline{}).empty());
}

TEST(TimelinePageTest, SitsBesideTheRecordUnderItsName) {
    EXPECT_EQ(TimelinePagePath(L"C:\\Rec\\batch-20261220-101500.log"), L"C:\\Rec\\batch-20261220-101500.html");
    EXPECT_EQ(TimelinePagePath(L"C:\\v1.2\\batch"), L"C:\\v1.2\\batch.html");
}

// The menu opens the latest batch's picture, and none of an older batch.
TEST(TimelinePageTest, TheLatestIsTheNewestRecordsPageOnly) {
    test::TempTree tree;
    EXPECT_FALSE(LatestTimelinePage(tree.root()).has_value()) << "no record yet";
    const std::wstring older = tree.Path(L"batch-20261220-090000.log");
    test::WriteBytes(older, "a record");
    test::WriteBytes(TimelinePagePath(older), "a page");
    EXPECT_EQ(LatestTimelinePage(tree.root()), TimelinePagePath(older));

    // A newer record without a page of its own: nothing to open.
    const std::wstring newer = tree.Path(L"batch-20261220-100000.log");
    test::WriteBytes(newer, "a newer record");
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart += 10'000'000ULL * 60;  // a minute on, so it is the newest whatever the clock's grain
    const FILETIME later{ticks.LowPart, ticks.HighPart};
    HANDLE file = CreateFileW(newer.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFileTime(file, nullptr, nullptr, &later);
    CloseHandle(file);
    EXPECT_FALSE(LatestTimelinePage(tree.root()).has_value());
}

// The page parses as XML, draws one bar per build in the lanes' drawing and
// the chain again in a frame of its own, names each bar's project, outcome
// and times in its title, and needs nothing from outside: no script, no
// external resource.
TEST(TimelinePageTest, IsStrictXmlWithOneBarPerBuildTheChainFramedAndNothingFetched) {
    std::vector<BatchProject> projects = Projects({{}, {}, {1}});
    projects[2].fullPath = L"C:\\Tree\\表 & <Kiosk>.vbp";  // a 0x5C trail byte, and what XML must escape
    BatchTimeline timeline;
    timeline.lanes = 2;
    timeline.endUs = 4'000'000;
    timeline.builds = {Build(0, 1, 0, 3'500'000, std::nullopt, L"異常終了"), Build(1, 2, 0, 1'000'000),
                       Build(2, 2, 1'200'000, 4'000'000, 1)};
    timeline.marks = {{0, 3'600'000, L"中止", L"C:\\Tree\\P0.vbp", EndKind::NotBuiltForDependency}};

    test::TempTree tree;
    const std::wstring record = tree.Path(L"batch-20261220-101500.log");
    ASSERT_EQ(WriteTimelinePage(record, timeline, projects, L"batch-20261220-101500"), 0u);
    const test::XmlFile page(tree.Path(L"batch-20261220-101500.html"), kPageNamespaces);
    ASSERT_TRUE(page.Parsed()) << testing::PrintToString(page.Error());

    EXPECT_EQ(page.Count(L"/h:html/h:body"), 1u);
    EXPECT_EQ(page.Count(L"(//s:svg)[1]//s:rect[starts-with(@class, 'bar')]"), 3u);
    const std::vector<std::wstring> titles = page.Texts(L"(//s:svg)[1]//s:rect[starts-with(@class, 'bar')]/s:title");
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_NE(titles[0].find(L"C:\\Tree\\P0.vbp"), std::wstring::npos);
    EXPECT_NE(titles[0].find(L"異常終了"), std::wstring::npos);
    EXPECT_NE(titles[2].find(L"C:\\Tree\\表 & <Kiosk>.vbp"), std::wstring::npos);
    EXPECT_NE(titles[2].find(L"開始 1.2秒"), std::wstring::npos);
    EXPECT_NE(titles[2].find(L"終了 4.0秒"), std::wstring::npos);
    // The chain P1 -> P2 (which ended last), in its own framed drawing.
    EXPECT_EQ(page.Count(L"(//s:svg)[2]/s:rect[@class = 'frame']"), 1u);
    EXPECT_EQ(page.Count(L"(//s:svg)[2]//s:rect[starts-with(@class, 'bar')]"), 2u);
    // One lane row each, and a legend entry for every colour.
    EXPECT_EQ(page.Count(L"(//s:svg)[1]/s:rect[@class = 'lane']"), 2u);
    EXPECT_EQ(page.Count(L"//h:ul[@class = 'legend']/h:li"), 5u);
    EXPECT_EQ(page.Count(L"//h:script"), 0u);
    EXPECT_EQ(page.Count(L"//@src | //@href | //h:link"), 0u);
    EXPECT_EQ(page.Texts(L"/h:html/@lang"), std::vector<std::wstring>{L"ja"});
}

// A batch with one builder at a time is one row.
TEST(TimelinePageTest, AOneLaneBatchIsOneRow) {
    const std::vector<BatchProject> projects = Projects({{}, {0}});
    BatchTimeline timeline;
    timeline.lanes = 1;
    timeline.endUs = 2'000'000;
    timeline.builds = {Build(0, 1, 0, 1'000'000), Build(1, 1, 1'000'000, 2'000'000, 0)};
    test::TempTree tree;
    ASSERT_EQ(WriteTimelinePage(tree.Path(L"b.log"), timeline, projects, L"b"), 0u);
    const test::XmlFile page(tree.Path(L"b.html"), kPageNamespaces);
    ASSERT_TRUE(page.Parsed()) << testing::PrintToString(page.Error());
    EXPECT_EQ(page.Count(L"(//s:svg)[1]/s:rect[@class = 'lane']"), 1u);
    EXPECT_EQ(page.Count(L"(//s:svg)[1]//s:rect[starts-with(@class, 'bar')]"), 2u);
}

}  // namespace
}  // namespace lumbrel

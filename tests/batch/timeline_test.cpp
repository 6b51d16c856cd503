// The batch's timeline: lanes as the engine fills them, what each build
// waited for, the chain that decided the batch's length, and the picture
// beside the record as a strict XML reader sees it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_timeline.h"
#include "batch/record_listener.h"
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

// What the engine tells of a hold names a project; the timeline keeps the
// build of that project. Untold, a build was held by the dependency that
// ended last, as far as the timeline can see.
TEST(TimelineRecorderTest, KeepsWhatHeldEachBuildBackAsTheBuildThatHeldIt) {
    const std::vector<BatchProject> projects = Projects({{}, {}, {0}, {}});
    TimelineRecorder recorder(projects);
    recorder.Started(0);
    recorder.Started(1);
    recorder.Ended(0, Outcome(EndKind::Built, 0));
    recorder.Started(2);  // untold: its dependency
    recorder.Ended(1, Outcome(EndKind::Built, 0));
    recorder.Held(3, StartHold{StartHold::Kind::SharedFile, 1, L"C:\\Tree\\Bin\\mPublic.OBJ"});
    recorder.Started(3);
    recorder.Ended(2, Outcome(EndKind::Failed, 1));
    recorder.Ended(3, Outcome(EndKind::Built, 0));
    recorder.Finish();

    const std::vector<TimelineBuild>& builds = recorder.Timeline().builds;
    ASSERT_EQ(builds.size(), 4u);
    EXPECT_EQ(builds[0].held.kind, HoldKind::None);
    EXPECT_EQ(builds[2].held.kind, HoldKind::Dependency);
    EXPECT_EQ(builds[2].held.by, std::optional<size_t>(0));
    EXPECT_EQ(builds[3].held.kind, HoldKind::SharedFile);
    EXPECT_EQ(builds[3].held.by, std::optional<size_t>(1));
    EXPECT_EQ(builds[3].held.file, L"C:\\Tree\\Bin\\mPublic.OBJ");
    EXPECT_EQ(HoldWords(builds[3].held), L"共有ﾌｧｲﾙ: mPublic.OBJ");
    // A failed build says why in one line; a good one has nothing to say.
    EXPECT_EQ(builds[2].reason, L"終了ｺｰﾄﾞ 1");
    EXPECT_EQ(builds[3].reason, L"");
}

// Both programs' listeners keep what the engine tells of a hold.
TEST(TimelineRecorderTest, TheRecordsListenerKeepsTheEnginesHold) {
    const std::vector<BatchProject> projects = Projects({{}, {}});
    RecordListener listener(projects, nullptr);
    listener.OnHeld(0, StartHold{});
    listener.OnStarted(0);
    listener.OnHeld(1, StartHold{StartHold::Kind::Builder, 0});
    listener.OnStarted(1);
    ASSERT_EQ(listener.Timeline().builds.size(), 2u);
    EXPECT_EQ(listener.Timeline().builds[0].held.kind, HoldKind::None);
    EXPECT_EQ(listener.Timeline().builds[1].held.kind, HoldKind::Builder);
    EXPECT_EQ(listener.Timeline().builds[1].held.by, std::optional<size_t>(0));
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
    if (waitedFor) build.held = {HoldKind::Dependency, waitedFor, {}};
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

// What decided the length is whatever held each build back: a short build
// that waited long for a free builder is not the chain's head.
TEST(LongestChainTest, RunsBackThroughFreedBuildersAndSharedFilesToo) {
    BatchTimeline timeline;
    timeline.builds = {Build(0, 1, 0, 100'000),             // a short dependency
                       Build(1, 2, 0, 8'000'000),           // what really took the time
                       Build(2, 1, 100'000, 8'000'000),     //
                       Build(3, 2, 8'000'000, 8'100'000, 0),  // its dependency ended long before
                       Build(4, 1, 8'100'000, 9'000'000)};
    timeline.builds[3].held = {HoldKind::Builder, 1, {}};
    timeline.builds[4].held = {HoldKind::SharedFile, 3, L"mPublic.OBJ"};
    EXPECT_EQ(LongestChain(timeline), (std::vector<size_t>{1, 3, 4}));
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
    // The failure table links to the bars within the page, and to nothing outside it.
    EXPECT_EQ(page.Count(L"//@src | //@href[not(starts-with(., '#'))] | //h:link"), 0u);
    EXPECT_EQ(page.Texts(L"/h:html/@lang"), std::vector<std::wstring>{L"ja"});
}

// The summary measures from the builds: 3 of 6 lane-seconds busy, and the
// second lane idle for 2 s while two builds into one folder waited for the
// file they share, then 1 s with nothing left to start.
TEST(TimelinePageTest, TheSummarySaysHowBusyTheLanesWereAndWhyTheyStoodIdle) {
    std::vector<BatchProject> projects = Projects({{}, {}, {}});
    for (BatchProject& project : projects) project.outputPath = L"C:\\Tree\\DLL - OCX - EXE\\x.dll";
    BatchTimeline timeline;
    timeline.setup = TimelineSetup{L"C:\\Tree", L"C:\\VB\\VB6.EXE", 2, L"依存関係の順"};
    timeline.lanes = 1;
    timeline.endUs = 3'000'000;
    timeline.builds = {Build(0, 1, 0, 1'000'000), Build(1, 1, 1'000'000, 2'000'000),
                       Build(2, 1, 2'000'000, 3'000'000, std::nullopt, L"異常終了")};
    timeline.builds[1].held = {HoldKind::SharedFile, 0, L"mPublic.OBJ"};
    timeline.builds[2].held = {HoldKind::SharedFile, 1, L"mPublic.OBJ"};
    timeline.builds[2].reason = L"ｺﾝﾊﾟｲﾙ ｴﾗｰ";
    test::TempTree tree;
    ASSERT_EQ(WriteTimelinePage(tree.Path(L"b.log"), timeline, projects, L"b"), 0u);
    const test::XmlFile page(tree.Path(L"b.html"), kPageNamespaces);
    ASSERT_TRUE(page.Parsed()) << testing::PrintToString(page.Error());

    EXPECT_EQ(page.Texts(L"//h:h1"), std::vector<std::wstring>{L"ﾋﾞﾙﾄﾞの経過: C:\\Tree"});
    auto row = [&](const wchar_t* name) {
        const std::vector<std::wstring> cells =
            page.Texts(std::wstring(L"//h:table[@class = 'summary']/h:tr[h:th = '") + name + L"']/h:td");
        return cells.empty() ? std::wstring() : cells.front();
    };
    EXPECT_EQ(row(L"ﾚｰﾝと設定"), L"2ﾚｰﾝ、依存関係の順");
    EXPECT_EQ(row(L"ﾚｰﾝの稼働率"), L"50 %");
    EXPECT_EQ(row(L"ﾚｰﾝが空いた一番の理由"),
              L"2.0秒、1ﾚｰﾝが空いていました: 出力先 DLL - OCX - EXE の2個のﾋﾞﾙﾄﾞが共有ﾌｧｲﾙ mPublic.OBJ を順に待ちました");
    // The failure links to its own bar, whose hover text gives the reason.
    EXPECT_EQ(page.Texts(L"//h:table[@class = 'failures']//h:a/@href"), std::vector<std::wstring>{L"#b2"});
    const std::vector<std::wstring> title = page.Texts(L"//s:g[@id = 'b2']/s:rect/s:title");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_NE(title[0].find(L"理由: ｺﾝﾊﾟｲﾙ ｴﾗｰ"), std::wstring::npos);
    EXPECT_NE(title[0].find(L"待った理由: 共有ﾌｧｲﾙ: mPublic.OBJ (P1.vbp)"), std::wstring::npos);
}

// A batch that started no builder draws no chart, and its projects are
// folded groups with their counts.
TEST(TimelinePageTest, ABatchWithoutBuildsDrawsNoChart) {
    const std::vector<BatchProject> projects = Projects({{}, {}, {}});
    BatchTimeline timeline;
    timeline.endUs = 10'000;
    timeline.marks = {{0, 0, L"最新", L"", EndKind::UpToDate},
                      {1, 0, L"最新", L"", EndKind::UpToDate},
                      {2, 0, L"中止", L"C:\\Tree\\P0.vbp", EndKind::NotBuiltForDependency}};
    test::TempTree tree;
    ASSERT_EQ(WriteTimelinePage(tree.Path(L"b.log"), timeline, projects, L"b"), 0u);
    const test::XmlFile page(tree.Path(L"b.html"), kPageNamespaces);
    ASSERT_TRUE(page.Parsed()) << testing::PrintToString(page.Error());
    EXPECT_EQ(page.Count(L"//s:svg"), 0u);
    EXPECT_EQ(page.Texts(L"//h:details/h:summary"), (std::vector<std::wstring>{L"最新 2", L"中止 (依存先が未完了) 1"}));
}

// A page written while the batch runs: a build that has not ended is drawn
// up to the latest moment known, as running, and is no failure.
TEST(TimelinePageTest, ABuildStillRunningIsDrawnUpToTheLatestMomentKnown) {
    const std::vector<BatchProject> projects = Projects({{}, {}});
    BatchTimeline timeline;
    timeline.lanes = 2;
    timeline.builds = {Build(0, 1, 0, 2'000'000), Build(1, 2, 500'000, 0)};
    timeline.builds[1].ended = false;
    timeline.builds[1].outcomeWord.clear();
    test::TempTree tree;
    ASSERT_EQ(WriteTimelinePage(tree.Path(L"b.log"), timeline, projects, L"b"), 0u);
    const test::XmlFile page(tree.Path(L"b.html"), kPageNamespaces);
    ASSERT_TRUE(page.Parsed()) << testing::PrintToString(page.Error());
    const std::vector<std::wstring> titles = page.Texts(L"//s:g[@id = 'b1']/s:rect/s:title");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NE(titles[0].find(L"実行中"), std::wstring::npos) << testing::PrintToString(titles[0]);
    EXPECT_NE(titles[0].find(L"終了 2.0秒  (1.5秒)"), std::wstring::npos) << testing::PrintToString(titles[0]);
    EXPECT_EQ(page.Count(L"//h:table[@class = 'failures']"), 0u);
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

// Several builders at once through the real programs: the stand-in builder's
// timeline shows what ran side by side, and in which order.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_record.h"
#include "batch/standin_fixture.h"
#include "e2e/console_batch_driver.h"
#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "e2e/standin_tree_fixture.h"
#include "settings/windows_dir_files.h"
#include "toolkit/encoding.h"
#include "window/control_ids.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;
namespace id = control_id;

constexpr char kGuid[] = "Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#";

struct TimelineEvent {
    bool start = false;
    std::uint64_t time = 0;
    std::wstring project;
};

std::vector<TimelineEvent> ReadTimeline(const std::wstring& path) {
    std::vector<TimelineEvent> events;
    for (const std::string& line : test::SplitLines(test::ReadBytes(path))) {
        const size_t first = line.find(' '), second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        TimelineEvent event;
        event.start = line.substr(0, first) == "start";
        event.time = std::stoull(line.substr(first + 1, second - first - 1));
        event.project = test::FromUtf8(line.substr(second + 1));
        events.push_back(event);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimelineEvent& a, const TimelineEvent& b) { return a.time < b.time; });
    return events;
}

// The most builders that ran at one moment.
int MostAtOnce(const std::vector<TimelineEvent>& events) {
    int running = 0, most = 0;
    for (const TimelineEvent& event : events) {
        running += event.start ? 1 : -1;
        most = std::max(most, running);
    }
    return most;
}

class LanesEndToEndTest : public test::StandinTreeTest {
protected:
    void SetUp() override {
        StandinTreeTest::SetUp();
        SetEnvironmentVariableW(L"LUMBREL_STANDIN_TIMELINE", timeline.c_str());
    }
    void TearDown() override { SetEnvironmentVariableW(L"LUMBREL_STANDIN_TIMELINE", nullptr); }

    std::wstring timeline = workspace.Path(L"timeline.log");
};

// A tree listed in the wrong order, built with /jobs 4: the programs of the
// top folder wait for the DLLs listed after them. Nothing starts before what
// it waits on has ended, the four DLLs run side by side, and all of it builds.
TEST_F(LanesEndToEndTest, FourLanesBuildAWrongListOrderTreeInDependencyOrderFourAtOnce) {
    const std::string dll = "Type=OleDll\r\nPath32=\"..\\bin\"\r\nStandinRunMs=4000\r\n";
    Make(L"App.vbp", "Type=Exe\r\nExeName32=\"App.exe\"\r\nPath32=\"bin\"\r\n" + std::string(kGuid) +
                         "bin\\Mid.dll#Mid\r\n");
    Make(L"Report.vbp", "Type=Exe\r\nExeName32=\"Report.exe\"\r\nPath32=\"bin\"\r\n" + std::string(kGuid) +
                            "bin\\Util.dll#Util\r\n");
    Make(L"Lib\\Core.vbp", "ExeName32=\"Core.dll\"\r\n" + dll);
    Make(L"Lib\\Util.vbp", "ExeName32=\"Util.dll\"\r\n" + dll);
    Make(L"Lib\\Grid.vbp", "ExeName32=\"Grid.dll\"\r\n" + dll);
    Make(L"Lib\\Text.vbp", "ExeName32=\"Text.dll\"\r\n" + dll);
    Make(L"Lib\\Mid.vbp", "Type=OleDll\r\nExeName32=\"Mid.dll\"\r\nPath32=\"..\\bin\"\r\n" +
                              std::string(kGuid) + "..\\bin\\Core.dll#Core\r\n");
    const std::map<std::wstring, std::vector<std::wstring>> waitsOn{
        {Project(L"App.vbp"), {Project(L"Lib\\Mid.vbp")}},
        {Project(L"Report.vbp"), {Project(L"Lib\\Util.vbp")}},
        {Project(L"Lib\\Mid.vbp"), {Project(L"Lib\\Core.vbp")}},
    };

    const test::ConsoleBatchRun run = test::RunConsoleBatch(
        {L"/make32", Tree(), L"/order", L"deps", L"/jobs", L"4"}, workspace.Path(L""), 120s);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << testing::PrintToString(run.out);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), L"正常終了 7、異常終了 0、時間切れ 0、未実行 0");

    const std::vector<TimelineEvent> events = ReadTimeline(timeline);
    ASSERT_EQ(events.size(), 14u);
    std::map<std::wstring, size_t> started, ended;
    for (size_t i = 0; i < events.size(); ++i) (events[i].start ? started : ended)[events[i].project] = i;
    for (const auto& [project, dependencies] : waitsOn) {
        for (const std::wstring& dependency : dependencies) {
            ASSERT_TRUE(started.contains(project) && ended.contains(dependency));
            EXPECT_LT(ended[dependency], started[project]) << testing::PrintToString(project);
        }
    }
    EXPECT_EQ(MostAtOnce(events), 4);
}

// The projects of a tree that share an output folder and module names, built
// four at once by a builder that holds what the IDE writes besides the output
// (StandinSharedFiles): a DLL and a control of one base name, DLLs with a
// common module, the first four loaders of a control built in the batch.
// Nothing fails, and no two builds that share a file ran at once.
TEST_F(LanesEndToEndTest, FourLanesNeverRunTwoBuildsThatWriteAFileInCommon) {
    const std::string common = "Path32=\"..\\bin\"\r\nStandinSharedFiles=1\r\nStandinRunMs=2000\r\n";
    const std::string mPublic = "Module=mPublic; ..\\Common\\mPublic.bas\r\n";
    Make(L"Gauge\\Gauge.vbp", "Type=Control\r\nExeName32=\"Gauge.ocx\"\r\nUserControl=Gauge.ctl\r\n" + mPublic + common);
    for (const char* name : {"Dll1", "Dll2", "Dll3"}) {
        Make(test::FromUtf8(name) + L"\\" + test::FromUtf8(name) + L".vbp",
             std::string("Type=OleDll\r\nExeName32=\"") + name + ".dll\"\r\n" + mPublic + common);
    }
    Make(L"LibDll\\LibDll.vbp", "Type=OleDll\r\nExeName32=\"Lib.dll\"\r\nClass=CLib; CLib.cls\r\n" + common);
    Make(L"LibCtl\\LibCtl.vbp", "Type=Control\r\nExeName32=\"Lib.ocx\"\r\nUserControl=LibCtl.ctl\r\n" + common);
    for (const char* name : {"App1", "App2", "App3", "App4"}) {
        Make(test::FromUtf8(name) + L"\\" + test::FromUtf8(name) + L".vbp",
             std::string("Type=Exe\r\nExeName32=\"") + name + ".exe\"\r\nForm=frm" + name + ".frm\r\n" +
                 "Object={22222222-0000-0000-0000-000000000000}#1.0#0; Gauge.ocx\r\n" + common);
    }
    // Its own folder: the same module name shares nothing.
    Make(L"Tool\\Tool.vbp", "Type=Exe\r\nExeName32=\"Tool.exe\"\r\n" + mPublic +
                                "StandinSharedFiles=1\r\nStandinRunMs=2000\r\n");

    const test::ConsoleBatchRun run = test::RunConsoleBatch(
        {L"/make32", Tree(), L"/order", L"deps", L"/jobs", L"4"}, workspace.Path(L""), 180s);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << testing::PrintToString(run.out);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), L"正常終了 11、異常終了 0、時間切れ 0、未実行 0");

    std::map<std::wstring, std::pair<std::uint64_t, std::uint64_t>> ran;  // project: start, end
    for (const TimelineEvent& event : ReadTimeline(timeline))
        (event.start ? ran[event.project].first : ran[event.project].second) = event.time;
    ASSERT_EQ(ran.size(), 11u);
    const auto apart = [&](const std::wstring& a, const std::wstring& b) {
        return ran[Project(a)].second <= ran[Project(b)].first || ran[Project(b)].second <= ran[Project(a)].first;
    };
    const std::vector<std::wstring> sharingModule = {L"Gauge\\Gauge.vbp", L"Dll1\\Dll1.vbp", L"Dll2\\Dll2.vbp",
                                                     L"Dll3\\Dll3.vbp"};
    for (size_t a = 0; a < sharingModule.size(); ++a) {
        for (size_t b = a + 1; b < sharingModule.size(); ++b)
            EXPECT_TRUE(apart(sharingModule[a], sharingModule[b])) << testing::PrintToString(sharingModule[b]);
    }
    EXPECT_TRUE(apart(L"LibDll\\LibDll.vbp", L"LibCtl\\LibCtl.vbp"));
    // The first loader of the control ran alone among its loaders.
    std::vector<std::wstring> loaders = {L"App1\\App1.vbp", L"App2\\App2.vbp", L"App3\\App3.vbp",
                                         L"App4\\App4.vbp"};
    std::sort(loaders.begin(), loaders.end(), [&](const std::wstring& a, const std::wstring& b) {
        return ran[Project(a)].first < ran[Project(b)].first;
    });
    for (size_t i = 1; i < loaders.size(); ++i) EXPECT_TRUE(apart(loaders[0], loaders[i]));
}

// The window with four builders at once: Stop while the first four run lets
// nothing more start, the four end and are reported, the record ends with
// 停止されました; the window answers messages throughout, and its second
// panel shows how far the batch is.
TEST_F(LanesEndToEndTest, StopDuringAFourLaneBatchStartsNothingMoreAndTheWindowStaysLive) {
    test::WriteIniBytes(settingsFile.path(), test::SettingsBytes(0, 0) + "[" + ToAnsi(kBuildSection) +
                                                 "]\r\niParallelBuilds=4\r\n");
    for (int i = 0; i < 8; ++i)
        Make(L"P" + std::to_wstring(i) + L".vbp", "Type=Exe\r\nStandinRunMs=6000\r\n");
    const std::wstring folder = BatchRecordFolder();
    test::LumbrelDriver lumbrel;
    ASSERT_TRUE(lumbrel.Start(Tree()));
    HWND window = lumbrel.FindMainWindow(60s);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == L"8個のVBPﾌｧｲﾙ"; }, 60s));
    for (int i = 0; i < 8; ++i) lumbrel.SetSelected(i, true);

    // Asked from another thread as long as the batch runs, as a user's clicks would come.
    std::atomic<bool> asking{true};
    std::atomic<int> answered{0}, unanswered{0};
    std::thread asker([&] {
        while (asking) {
            DWORD_PTR result = 0;
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) {
                ++answered;
            } else {
                ++unanswered;
            }
            Sleep(50);
        }
    });
    lumbrel.Click(id::kCmdExec32);
    HWND box = lumbrel.FindMessageBox(60s);
    ASSERT_NE(box, nullptr);
    test::LumbrelDriver::PressOk(box);
    const bool fourRunning = lumbrel.WaitUntil([&] { return ReadTimeline(timeline).size() == 4; }, 60s);
    const std::wstring progressWhileRunning = lumbrel.StatusPanelText(1);
    lumbrel.Click(id::kCmdStop);
    const bool ended = lumbrel.WaitUntil([&] { return !lumbrel.IsEnabled(id::kCmdStop); }, 90s);
    asking = false;
    asker.join();
    ASSERT_TRUE(fourRunning) << "four builders did not start";
    ASSERT_TRUE(ended);

    EXPECT_EQ(progressWhileRunning, L"実行中 4  完了 0/8");
    EXPECT_EQ(lumbrel.StatusPanelText(1), L"実行中 0  完了 4/8");
    EXPECT_EQ(workspace.CommandLines().size(), 4u) << "a project started after the stop";
    EXPECT_EQ(MostAtOnce(ReadTimeline(timeline)), 4);
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(unanswered.load(), 0) << "the window did not answer during the batch";
    int selected = 0;
    for (int i = 0; i < 8; ++i) selected += lumbrel.IsSelected(i) ? 1 : 0;
    EXPECT_EQ(selected, 4);

    // The newest record: four built, four not run, the stop.
    std::wstring newest;
    FILETIME newestTime{};
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\batch-*.log").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if (newest.empty() || CompareFileTime(&found.ftLastWriteTime, &newestTime) > 0) {
            newest = folder + L"\\" + found.cFileName;
            newestTime = found.ftLastWriteTime;
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    const std::vector<std::string> lines = test::SplitLines(test::ReadBytes(newest));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(test::FromUtf8(lines.back())
                    .ends_with(L"正常終了 4、異常終了 0、時間切れ 0、未実行 4  停止されました"))
        << lines.back();
    lumbrel.Close();
    DWORD exitCode = 1;
    EXPECT_TRUE(lumbrel.WaitForExit(60s, exitCode));
}

}  // namespace
}  // namespace lumbrel

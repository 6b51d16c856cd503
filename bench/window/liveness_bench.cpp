// How long the window leaves a message unanswered while a batch starts. Makes
// a tree of project files with a real tree's shape, starts the real
// Lumbrel.exe on it with the dependency order and the up-to-date rule on (so
// the plan reads every project file and the times of what they name) and the
// stand-in builder as the 32-bit builder, then plays a user: selects all,
// starts the 32-bit batch, answers OK, stops the batch once its first build
// has started, and does it all a second time. Meanwhile another thread sends
// the window WM_NULL (SendMessageTimeout) again and again and keeps the
// longest wait for an answer. Prints the longest wait of each batch and every
// wait over 100 ms with when it began (target: at most 250 ms throughout).
//
//   window_liveness.exe [projects]     (default 14; the large tree is 5001)

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "build_paths/build_paths.h"
#include "settings/ini_value.h"
#include "settings/settings_file.h"
#include "settings/windows_dir_files.h"
#include "support/bench_clock.h"
#include "support/project_web.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "window/control_ids.h"
#include "window_probe/window_probe.h"

namespace {

using namespace lumbrel;
namespace id = control_id;
using bench::NowMs;

constexpr double kTargetMs = 250;
constexpr double kShownMs = 100;

// Polls every 20 ms for up to ten minutes (the large tree's search and plan
// take a while on a slow machine).
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 30000; ++i) {
        if (condition()) return true;
        Sleep(20);
    }
    return false;
}

// The waits for WM_NULL's answer, measured from another thread.
class Pinger {
public:
    explicit Pinger(HWND window) : window_(window), thread_([this] { Run(); }) {}
    ~Pinger() {
        done_ = true;
        thread_.join();
    }

    // Starts a phase: its longest wait and its long waits, times from now.
    void Begin() {
        const std::lock_guard lock(mutex_);
        origin_ = NowMs();
        longest_ = 0;
        longestAt_ = 0;
        long_.clear();
        measuring_ = true;
    }
    void End(const char* phase) {
        std::vector<std::pair<double, double>> waits;
        double longest = 0, at = 0;
        {
            const std::lock_guard lock(mutex_);
            measuring_ = false;
            waits = long_;
            longest = longest_;
            at = longestAt_;
        }
        std::printf("%s: longest wait for WM_NULL %.0f ms, from %.0f ms on (target <= %.0f ms)\n", phase,
                    longest, at, kTargetMs);
        for (const auto& [from, length] : waits)
            std::printf("    %6.0f ms wait from %7.0f ms on\n", length, from);
    }

private:
    void Run() {
        while (!done_) {
            const double sent = NowMs();
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer);
            const double answered = NowMs();
            {
                const std::lock_guard lock(mutex_);
                if (measuring_) {
                    const double length = answered - sent;
                    if (length > longest_) {
                        longest_ = length;
                        longestAt_ = sent - origin_;
                    }
                    if (length > kShownMs) long_.emplace_back(sent - origin_, length);
                }
            }
            Sleep(2);
        }
    }

    HWND window_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    bool measuring_ = false;
    double origin_ = 0;
    double longest_ = 0;
    double longestAt_ = 0;
    std::vector<std::pair<double, double>> long_;
    std::thread thread_;
};

// One batch: select all, start, OK, the first build, stop, the end. False
// with a line said when the window did not do what a user would see.
bool PlayBatch(HWND main, DWORD processId, Pinger& pinger, const char* phase) {
    const HWND list = probe::FindControl(main, id::kLstMenu);
    const HWND status = probe::FindControl(main, id::kStatusBar);
    const HWND stop = probe::FindControl(main, id::kCmdStop);
    PostMessageW(probe::FindControl(main, id::kCmdSelectAll), BM_CLICK, 0, 0);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    if (!WaitFor([&] { return SendMessageW(list, LB_GETSELCOUNT, 0, 0) == count; })) {
        std::printf("%s: the projects were not selected\n", phase);
        return false;
    }
    PostMessageW(probe::FindControl(main, id::kCmdExec32), BM_CLICK, 0, 0);
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = probe::FindMessageBox(processId)) != nullptr; })) {
        std::printf("%s: no confirmation box\n", phase);
        return false;
    }
    pinger.Begin();
    const double pressed = NowMs();
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    if (!WaitFor([&] { return probe::TextOf(status).ends_with(L"のｺﾝﾊﾟｲﾙ中..."); })) {
        std::printf("%s: no build started\n", phase);
        return false;
    }
    const double building = NowMs();
    PostMessageW(stop, BM_CLICK, 0, 0);
    if (!WaitFor([&] { return IsWindowEnabled(stop) == FALSE; })) {
        std::printf("%s: the batch did not end\n", phase);
        return false;
    }
    pinger.End(phase);
    std::printf("    (OK to the first build: %.0f ms; to the end: %.0f ms)\n", building - pressed,
                NowMs() - pressed);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int projects = argc > 1 ? std::max(1, _wtoi(argv[1])) : 14;
    const test::TempTree scratch;
    const std::wstring tree = scratch.Path(L"Tree\\");
    bench::ProjectWebShape shape;
    shape.projects = projects;
    shape.levels = projects < 12 ? std::max(2, projects / 2) : 12;
    shape.extraLines = "StandinRunMs=100\r\n";
    double started = NowMs();
    const bench::ProjectWeb web = bench::MakeProjectWeb(tree, shape);
    // The first project newer than its output: it and what uses it are built,
    // the rest are up to date, so the rule reads everything.
    test::WriteBytes(web.projects.front(), test::ReadBytes(web.projects.front()) + "\r\n");
    std::printf("tree of %zu projects, %d references, made in %.0f ms\n", web.projects.size(), web.references,
                NowMs() - started);

    const std::wstring builder = scratch.Path(L"VB\\VB32.EXE");
    CreateDirectoryW(scratch.Path(L"VB").c_str(), nullptr);
    if (!CopyFileW(StandinBuilderPath().c_str(), builder.c_str(), FALSE)) {
        std::printf("cannot copy the stand-in builder\n");
        return 1;
    }
    const test::PreservedFile settings(test::InWindowsDirectory(kSettingsFileName));
    const test::PreservedFile vbIni(test::InWindowsDirectory(L"VB.INI"));
    test::WriteIniBytes(vbIni.path(), "[Visual Basic]\r\nvb32location=" + ToAnsi(builder) + "\r\n");
    test::WriteIniBytes(settings.path(), "[" + ToAnsi(kStartDirectorySection) + "]\r\niEnableInitialDir=0\r\n[" +
                                             ToAnsi(kFileListSection) + "]\r\niSearchOption=0\r\n[" +
                                             ToAnsi(kBuildSection) +
                                             "]\r\niBuildOrder=1\r\niSkipUpToDate=1\r\niParallelBuilds=1\r\n");

    std::wstring commandLine = L"\"" + WindowsPathOf(LUMBREL_EXE) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, tree.c_str(), &startup,
                        &created)) {
        std::printf("cannot start Lumbrel.exe\n");
        return 1;
    }
    const KernelHandle process(created.hProcess);
    const KernelHandle thread(created.hThread);
    HWND main = nullptr;
    started = NowMs();
    if (!WaitFor([&] {
            main = FindWindowW(L"frmLumbrel", L"Lumbrel ﾕｰﾃｨﾘﾃｨ");
            return main && IsWindowVisible(main);
        })) {
        std::printf("no main window\n");
        TerminateProcess(process.get(), 1);
        return 1;
    }
    const HWND list = probe::FindControl(main, id::kLstMenu);
    const auto listed = [&] { return SendMessageW(list, LB_GETCOUNT, 0, 0); };
    if (!WaitFor([&] { return listed() == projects; })) {
        std::printf("the list shows %ld projects, not %d\n", static_cast<long>(listed()), projects);
        TerminateProcess(process.get(), 1);
        return 1;
    }
    std::printf("the window lists %d projects, %.0f ms after its start\n", projects, NowMs() - started);

    bool played = false;
    {
        Pinger pinger(main);
        played = PlayBatch(main, created.dwProcessId, pinger, "first batch") &&
                 PlayBatch(main, created.dwProcessId, pinger, "second batch");
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) TerminateProcess(process.get(), 1);
    return played ? 0 : 1;
}

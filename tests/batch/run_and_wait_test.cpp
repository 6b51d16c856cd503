// The process runner against real child processes: copies of the stand-in builder.
#include "batch/run_and_wait.h"

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "batch/standin_fixture.h"
#include "support/test_services.h"
#include "support/wait_until.h"

namespace lumbrel {
namespace {

constexpr std::int16_t kMinimized = SW_MINIMIZE;  // 6, as the batch starts its builders

RunOptions Waiting(std::optional<std::int16_t> showWindow) {
    RunOptions options;
    options.showWindow = showWindow;
    options.wait = true;
    return options;
}

RunOptions NotWaiting(std::optional<std::int16_t> showWindow,
                      std::optional<std::uint32_t> creationFlags = std::nullopt) {
    RunOptions options;
    options.showWindow = showWindow;
    options.creationFlags = creationFlags;
    return options;
}

DWORD OwnHandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// The threads of every running process started from this program file.
std::vector<DWORD> ThreadsOfProgram(const std::wstring& path) {
    std::vector<DWORD> processes;
    KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        snapshot.release();
        return {};
    }
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL more = Process32FirstW(snapshot.get(), &process); more;
         more = Process32NextW(snapshot.get(), &process)) {
        KernelHandle opened(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.th32ProcessID));
        if (!opened) continue;
        wchar_t image[1024];
        DWORD size = 1024;
        if (QueryFullProcessImageNameW(opened.get(), 0, image, &size) &&
            CompareStringOrdinal(image, static_cast<int>(size), path.c_str(), static_cast<int>(path.size()),
                                 TRUE) == CSTR_EQUAL) {
            processes.push_back(process.th32ProcessID);
        }
    }
    std::vector<DWORD> threads;
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL more = Thread32First(snapshot.get(), &thread); more;
         more = Thread32Next(snapshot.get(), &thread)) {
        for (DWORD id : processes) {
            if (thread.th32OwnerProcessID == id) threads.push_back(thread.th32ThreadID);
        }
    }
    return threads;
}

class RunAndWaitTest : public testing::Test {
protected:
    std::wstring CommandFor(const std::wstring& project) const {
        return L"\"" + builder + L"\" /MAKE " + project;
    }

    test::StandinWorkspace workspace;
    test::TestServices services;
    std::wstring builder = workspace.InstallBuilder(L"VB\\VB32.EXE");
};

struct ExitCase {
    const char* name;
    unsigned exitCode;
    unsigned runMs;
    bool neverIdle;
    bool expected;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class RunAndWaitExitCode : public RunAndWaitTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(RunAndWaitExitCode, IsTrueOnlyForZero) {
    const ExitCase& c = GetParam();
    const std::wstring project = workspace.MakeProject(L"P\\P.VBP", c.exitCode, c.runMs, c.neverIdle);
    const DWORD handlesBefore = OwnHandleCount();

    EXPECT_EQ(RunAndWait(CommandFor(project), Waiting(kMinimized), services), c.expected);

    EXPECT_EQ(workspace.CommandLines(), std::vector<std::wstring>{CommandFor(project)});
    EXPECT_GE(services.yields, 1) << "the window handles its messages before the first test";
    EXPECT_EQ(OwnHandleCount(), handlesBefore) << "process and thread handles closed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunAndWaitExitCode,
    testing::Values(ExitCase{"Zero", 0, 200, false, true}, ExitCase{"One", 1, 200, false, false},
                    // STILL_ACTIVE's value: it must be read as an exit code, not as "still running".
                    ExitCase{"StillActiveValue", 259, 200, false, false},
                    // Ends before it ever waits for input: WaitForInputIdle ends with it.
                    ExitCase{"NeverIdleZero", 0, 300, true, true},
                    ExitCase{"NeverIdleOne", 1, 0, true, false}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST_F(RunAndWaitTest, ProgramThatDoesNotExistIsFalseWithoutYielding) {
    const std::wstring project = workspace.MakeProject(L"P\\P.VBP");
    const DWORD handlesBefore = OwnHandleCount();

    EXPECT_FALSE(RunAndWait(L"\"" + workspace.Path(L"VB\\MISSING.EXE") + L"\" /MAKE " + project,
                            Waiting(kMinimized), services));

    EXPECT_EQ(services.yields, 0);
    EXPECT_TRUE(workspace.CommandLines().empty());
    EXPECT_EQ(OwnHandleCount(), handlesBefore);
}

TEST_F(RunAndWaitTest, WithoutWaitReturnsFalseAtOnceAndTheProgramRunsOn) {
    // Its window shows for this long; the test looks for it every few milliseconds.
    const std::wstring project = workspace.MakeProject(L"P\\P.VBP", 0, 3000);
    const DWORD handlesBefore = OwnHandleCount();

    EXPECT_FALSE(RunAndWait(CommandFor(project), NotWaiting(kMinimized), services));
    EXPECT_EQ(services.yields, 0);
    EXPECT_EQ(OwnHandleCount(), handlesBefore) << "both handles closed at once";

    // The builder shows up and ends on its own, with the exit code it was told.
    const std::wstring title = L"Stand-in builder - " + project;
    HWND window = nullptr;
    test::WaitUntil([&] { return (window = FindWindowW(L"LumbrelStandinBuilder", title.c_str())) != nullptr; });
    ASSERT_NE(window, nullptr) << "the builder was not running after the call returned";
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    KernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId));
    ASSERT_TRUE(process);
    ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

TEST_F(RunAndWaitTest, PassesTheShowStateWhenGiven) {
    const std::wstring project = workspace.MakeProject(L"P\\P.VBP");

    EXPECT_TRUE(RunAndWait(CommandFor(project), Waiting(kMinimized), services));
    EXPECT_TRUE(RunAndWait(CommandFor(project), Waiting(std::nullopt), services));

    const std::vector<std::string> startups = workspace.Startups();
    ASSERT_EQ(startups.size(), 2u);
    EXPECT_EQ(startups[0].substr(0, startups[0].find(" priority")), "flags=1 show=6");
    EXPECT_EQ(startups[1].substr(0, startups[1].find(" priority")), "flags=0 show=0");
}

// The one creation flag whose effect a test can see under Wine as on Windows.
// Only the flags given reach CreateProcessW: a suspended builder has not
// written its log until its thread is resumed.
TEST_F(RunAndWaitTest, PassesCreationFlagsUnchanged) {
    const std::wstring project = workspace.MakeProject(L"P\\P.VBP");

    EXPECT_FALSE(RunAndWait(CommandFor(project), NotWaiting(kMinimized, CREATE_SUSPENDED), services));

    const std::vector<DWORD> threads = ThreadsOfProgram(builder);
    ASSERT_EQ(threads.size(), 1u) << "the builder is not waiting suspended";
    EXPECT_TRUE(workspace.CommandLines().empty());
    KernelHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, threads[0]));
    ASSERT_TRUE(thread);
    ResumeThread(thread.get());
    EXPECT_TRUE(test::WaitUntil([&] { return ThreadsOfProgram(builder).empty(); })) << "still running";
    EXPECT_EQ(workspace.CommandLines().size(), 1u);
}

// A message-only window that runs a callback when it receives WM_APP.
LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        auto* callback = reinterpret_cast<std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (callback) (*callback)();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateProbe(std::function<void()>* callback) {
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ProbeProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"LumbrelTestProbe";
        return RegisterClassExW(&windowClass);
    }();
    (void)atom;
    HWND window = CreateWindowExW(0, L"LumbrelTestProbe", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(callback));
    return window;
}

class RunAndWaitMessages : public RunAndWaitTest, public testing::WithParamInterface<bool> {};

// A message that arrives while the builder runs is handled then, not after
// the builder ends, also while the builder has never been idle (it never
// pumps); and waiting with nothing to do does not spin. The builder would run
// on; once the message is handled it is ended as if its build were done.
TEST_P(RunAndWaitMessages, AreHandledDuringTheWait) {
    const bool neverIdle = GetParam();
    const std::wstring project = workspace.MakeProject(L"P\\P.VBP", 0, INFINITE, neverIdle);
    const std::wstring title = L"Stand-in builder - " + project;
    int handled = 0;
    bool builderRunningWhenHandled = false;
    std::function<void()> onProbe = [&] {
        ++handled;
        builderRunningWhenHandled = FindWindowW(L"LumbrelStandinBuilder", title.c_str()) != nullptr;
        test::EndRunningCopies(builder, 0);
    };
    HWND probe = CreateProbe(&onProbe);
    ASSERT_NE(probe, nullptr);

    // Posted from elsewhere once the builder's window shows, as a click would arrive.
    std::thread poster([probe, title] {
        test::WaitUntil([&] { return FindWindowW(L"LumbrelStandinBuilder", title.c_str()) != nullptr; });
        PostMessageW(probe, WM_APP, 0, 0);
    });

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunAndWait(CommandFor(project), Waiting(kMinimized), services));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    poster.join();
    DestroyWindow(probe);

    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(builderRunningWhenHandled);
    // A few passes a second (one per wake-up or idle slice), however long the
    // builder took to show; a busy loop makes thousands.
    EXPECT_LT(services.yields, 10 + waited.count() / 10) << "in " << waited.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Builder, RunAndWaitMessages, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "NeverIdle" : "Pumping");
                         });

// The real services underneath, their throttled yield included, each yield counted.
class CountingRealServices final : public test::ForwardingServices {
public:
    void YieldToMessageLoop() override {
        ++yields;
        ForwardingServices::YieldToMessageLoop();
    }
    void YieldToWaitingMessages() override {
        ++yields;
        ForwardingServices::YieldToWaitingMessages();
    }
    std::atomic<int> yields{0};
};

// Messages that come in quick bursts while the builder runs, as mouse moves
// over the window do: the wake-up for the second of a pair must find it
// handled, or the wait turns until the real yield's interval has passed. The
// bursts start once the builder is idle and end it when they are done.
TEST_F(RunAndWaitTest, BurstsOfMessagesDuringTheWaitDoNotMakeItSpin) {
    const std::wstring project = workspace.MakeProject(L"P\\P.VBP", 0, INFINITE);
    const std::wstring title = L"Stand-in builder - " + project;
    std::atomic<int> handled{0};
    std::function<void()> onProbe = [&] { ++handled; };
    HWND probe = CreateProbe(&onProbe);
    ASSERT_NE(probe, nullptr);

    constexpr int kBursts = 30;
    CountingRealServices counting;
    bool postedWhileBuilding = false;
    int yieldsDuringBursts = 0;
    std::thread poster([&] {
        HWND builderWindow = nullptr;
        test::WaitUntil(
            [&] { return (builderWindow = FindWindowW(L"LumbrelStandinBuilder", title.c_str())) != nullptr; });
        DWORD processId = 0;
        GetWindowThreadProcessId(builderWindow, &processId);
        KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId));
        if (process) WaitForInputIdle(process.get(), 60000);
        const int atStart = counting.yields;
        for (int burst = 0; burst < kBursts; ++burst) {
            const int handledBefore = handled;
            PostMessageW(probe, WM_APP, 0, 0);
            Sleep(1);
            PostMessageW(probe, WM_APP, 0, 0);
            test::WaitUntil([&] { return handled == handledBefore + 2; });
        }
        yieldsDuringBursts = counting.yields - atStart;
        postedWhileBuilding = FindWindowW(L"LumbrelStandinBuilder", title.c_str()) != nullptr;
        test::EndRunningCopies(builder, 0);
    });

    EXPECT_TRUE(RunAndWait(CommandFor(project), Waiting(kMinimized), counting));
    poster.join();
    DestroyWindow(probe);

    ASSERT_TRUE(postedWhileBuilding) << "the builder ended before every burst was posted";
    EXPECT_EQ(handled, 2 * kBursts);
    // One or two passes a burst; a spinning wait makes dozens of each.
    EXPECT_LT(yieldsDuringBursts, 5 * kBursts);
}

// The program file is given as the application name: the command line's
// first word (here a bare name found nowhere) does not choose what runs.
TEST_F(RunAndWaitTest, StartsTheApplicationNameWhateverTheCommandLineNames) {
    const std::wstring project = workspace.MakeProject(L"P\\P.VBP");
    RunOptions options = Waiting(kMinimized);
    options.applicationName = L"\"" + builder + L"\"";

    EXPECT_TRUE(RunAndWait(L"VB32.EXE /MAKE " + project, options, services));
    EXPECT_EQ(workspace.CommandLines(), std::vector<std::wstring>{L"VB32.EXE /MAKE " + project});
}

}  // namespace
}  // namespace lumbrel

#include "batch/run_and_wait.h"

#include <windows.h>

#include <vector>

#include "toolkit/handles.h"

namespace lumbrel {

namespace {

// While the program has not yet been idle, how long a wait lasts before its
// idle state is asked again: WaitForInputIdle cannot wake for our own
// messages, so it is asked without waiting, between waits that can.
constexpr DWORD kIdleSliceMs = 50;
// How long a terminated program is given to be gone before the next one starts.
constexpr DWORD kTerminationWaitMs = 5000;

// The time limit of one run, by the services' clock, so tests can move it.
class Deadline {
public:
    Deadline(std::optional<std::uint32_t> limitMs, Services& services)
        : limitMs_(limitMs), services_(services), start_(services.TickCount()) {}

    bool Passed() const { return limitMs_ && services_.TickCount() - start_ >= *limitMs_; }

    // The longest one wait may sleep: at most cap, and never past the limit.
    DWORD SleepMs(DWORD cap) const {
        if (!limitMs_) return cap;
        const std::uint32_t elapsed = services_.TickCount() - start_;
        const std::uint32_t left = elapsed >= *limitMs_ ? 0 : *limitMs_ - elapsed;
        return cap == INFINITE || left < cap ? left : cap;
    }

private:
    std::optional<std::uint32_t> limitMs_;
    Services& services_;
    std::uint32_t start_;
};

enum class WaitEnd { Ended, TimedOut, Failed };

// Yields, tests the process without waiting, and between passes sleeps until
// the process ends or a message arrives, so a long build costs no processor
// time; until the program's first idle moment the sleep is one short slice.
// MWMO_INPUTAVAILABLE also wakes for input that a yield's look at the queue
// has already seen but left there; a plain wait would sleep through it.
WaitEnd WaitWhileHandlingMessages(HANDLE process, const Deadline& deadline, Services& services) {
    bool idle = false;
    for (;;) {
        // WAIT_FAILED too ends this phase: a program without a message loop
        // never becomes idle, and the wait then goes on as for any other.
        if (!idle) idle = WaitForInputIdle(process, 0) != WAIT_TIMEOUT;
        // Every pass follows a sleep, so this is never a hot loop: the yield
        // always looks at the queue.
        services.YieldToWaitingMessages();
        const DWORD state = WaitForSingleObject(process, 0);
        if (state == WAIT_OBJECT_0) return WaitEnd::Ended;
        if (state != WAIT_TIMEOUT) return WaitEnd::Failed;
        if (deadline.Passed()) return WaitEnd::TimedOut;
        const DWORD sleepMs = deadline.SleepMs(idle ? INFINITE : kIdleSliceMs);
        if (MsgWaitForMultipleObjectsEx(1, &process, sleepMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
            WAIT_FAILED)
            return WaitEnd::Failed;
    }
}

// The application name for CreateProcess: the program file without the quotes
// a command line would need.
std::wstring Unquoted(const std::wstring& path) {
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        return path.substr(1, path.size() - 2);
    return path;
}

}  // namespace

RunResult RunProgram(const std::wstring& commandLine, const RunOptions& options, Services& services) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (options.showWindow) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(*options.showWindow);
    }
    const DWORD flags = options.creationFlags.value_or(NORMAL_PRIORITY_CLASS);

    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::vector<wchar_t> writableCommandLine(commandLine.begin(), commandLine.end());
    writableCommandLine.push_back(L'\0');

    RunResult result;
    PROCESS_INFORMATION created{};
    const std::wstring applicationName = Unquoted(options.applicationName);
    if (!CreateProcessW(applicationName.empty() ? nullptr : applicationName.c_str(),
                        writableCommandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &created)) {
        result.startError = GetLastError();
        return result;
    }
    result.started = true;
    KernelHandle process(created.hProcess);
    KernelHandle thread(created.hThread);
    if (!options.wait) return result;  // the program runs on by itself

    thread.reset();

    const Deadline deadline(options.timeLimitMs, services);
    switch (WaitWhileHandlingMessages(process.get(), deadline, services)) {
        case WaitEnd::Failed:
            return result;
        case WaitEnd::TimedOut:
            // What a user does to a builder stuck on a box.
            TerminateProcess(process.get(), kTimedOutExitCode);
            WaitForSingleObject(process.get(), kTerminationWaitMs);
            result.timedOut = true;
            return result;
        case WaitEnd::Ended:
            break;
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode)) return result;
    result.ended = true;
    result.exitCode = exitCode;
    return result;
}

bool RunAndWait(const std::wstring& commandLine, const RunOptions& options, Services& services) {
    return RunProgram(commandLine, options, services).Succeeded();
}

}  // namespace lumbrel

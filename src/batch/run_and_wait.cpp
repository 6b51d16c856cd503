#include "batch/run_and_wait.h"

#include <windows.h>

#include <vector>

#include "toolkit/handles.h"

namespace lumbrel {

namespace {

// Yields, tests the process without waiting, and between passes sleeps until
// the process ends or a message arrives, so a long build costs no processor
// time. MWMO_INPUTAVAILABLE also wakes for input that a yield's look at the
// queue has already seen but left there; a plain wait would sleep through it.
// False when the wait itself failed.
bool WaitWhileHandlingMessages(HANDLE process, Services& services) {
    for (;;) {
        services.YieldToMessageLoop();
        const DWORD state = WaitForSingleObject(process, 0);
        if (state == WAIT_OBJECT_0) return true;
        if (state != WAIT_TIMEOUT) return false;
        if (MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
            WAIT_FAILED) {
            return false;
        }
    }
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
    if (!CreateProcessW(nullptr, writableCommandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup, &created)) {
        return result;
    }
    result.started = true;
    KernelHandle process(created.hProcess);
    KernelHandle thread(created.hThread);
    if (!options.wait) return result;  // the program runs on by itself

    // Its result does not matter: a program without a message loop fails it at
    // once, and the loop below then finds the process running or ended as usual.
    WaitForInputIdle(process.get(), INFINITE);
    thread.reset();

    if (!WaitWhileHandlingMessages(process.get(), services)) return result;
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

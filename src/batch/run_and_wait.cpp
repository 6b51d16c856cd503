#include "batch/run_and_wait.h"

#include <windows.h>

#include "batch/build_deadline.h"
#include "batch/builder_process.h"

namespace lumbrel {

namespace {

enum class WaitEnd { Ended, TimedOut, Failed };

// Yields, tests the process without waiting, and between passes sleeps until
// the process ends or a message arrives, so a long build costs no processor
// time; until the program's first idle moment the sleep is one short slice.
// MWMO_INPUTAVAILABLE also wakes for input that a yield's look at the queue
// has already seen but left there; a plain wait would sleep through it.
WaitEnd WaitWhileHandlingMessages(StartedBuilder& builder, const Deadline& deadline, Services& services) {
    HANDLE process = builder.Process();
    for (;;) {
        const bool idle = builder.PollIdle();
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

}  // namespace

RunResult RunProgram(const std::wstring& commandLine, const RunOptions& options, Services& services) {
    ProcessStart start;
    start.showWindow = options.showWindow;
    start.creationFlags = options.creationFlags;
    start.applicationName = options.applicationName;
    RunResult result;
    StartedBuilder builder = StartedBuilder::Start(commandLine, start);
    if (!builder) {
        result.startError = builder.StartError();
        return result;
    }
    result.started = true;
    if (!options.wait) return result;  // the program runs on by itself

    const Deadline deadline(options.timeLimitMs, services);
    switch (WaitWhileHandlingMessages(builder, deadline, services)) {
        case WaitEnd::Failed:
            return result;
        case WaitEnd::TimedOut:
            // What a user does to a builder stuck on a box.
            builder.EndTree(kTimedOutExitCode);
            result.timedOut = true;
            return result;
        case WaitEnd::Ended:
            break;
    }
    const std::optional<std::uint32_t> exitCode = builder.ExitCode();
    if (!exitCode) return result;
    result.ended = true;
    result.exitCode = *exitCode;
    return result;
}

bool RunAndWait(const std::wstring& commandLine, const RunOptions& options, Services& services) {
    return RunProgram(commandLine, options, services).Succeeded();
}

}  // namespace lumbrel

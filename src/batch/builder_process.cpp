#include "batch/builder_process.h"

#include <vector>

namespace lumbrel {

namespace {

// How long an ended builder is given to be gone before the batch goes on.
constexpr DWORD kTerminationWaitMs = 5000;

std::wstring Unquoted(const std::wstring& path) {
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        return path.substr(1, path.size() - 2);
    return path;
}

}  // namespace

StartedBuilder StartedBuilder::Start(const std::wstring& commandLine, const ProcessStart& start) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (start.showWindow) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(*start.showWindow);
    }
    const DWORD flags = start.creationFlags.value_or(NORMAL_PRIORITY_CLASS);
    const bool leaveSuspended = (flags & CREATE_SUSPENDED) != 0;

    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::vector<wchar_t> writableCommandLine(commandLine.begin(), commandLine.end());
    writableCommandLine.push_back(L'\0');

    StartedBuilder builder;
    PROCESS_INFORMATION created{};
    const std::wstring applicationName = Unquoted(start.applicationName);
    // No inherited handles: a builder's leftover child would otherwise hold a
    // build server's pipe to our output open long after we ended. Suspended
    // until it is in its job, so that nothing it starts escapes the job.
    if (!CreateProcessW(applicationName.empty() ? nullptr : applicationName.c_str(),
                        writableCommandLine.data(), nullptr, nullptr, FALSE, flags | CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &created)) {
        builder.startError_ = GetLastError();
        return builder;
    }
    builder.process_.reset(created.hProcess);
    KernelHandle thread(created.hThread);
    // Without JOB_OBJECT_LIMIT_BREAKAWAY_OK nothing in it can leave; without
    // KILL_ON_JOB_CLOSE a builder outlives us when the window closes, as it
    // always has.
    builder.job_.reset(CreateJobObjectW(nullptr, nullptr));
    if (builder.job_ && !AssignProcessToJobObject(builder.job_.get(), builder.process_.get()))
        builder.job_.reset();
    if (!leaveSuspended) ResumeThread(thread.get());
    return builder;
}

bool StartedBuilder::PollIdle() noexcept {
    // WAIT_FAILED too: a program without a message loop never becomes idle.
    if (!idle_) idle_ = WaitForInputIdle(process_.get(), 0) != WAIT_TIMEOUT;
    return idle_;
}

std::optional<std::uint32_t> StartedBuilder::ExitCode() const noexcept {
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process_.get(), &exitCode)) return std::nullopt;
    return exitCode;
}

void StartedBuilder::EndTree(std::uint32_t exitCode) noexcept {
    if (!job_ || !TerminateJobObject(job_.get(), exitCode)) TerminateProcess(process_.get(), exitCode);
    WaitForSingleObject(process_.get(), kTerminationWaitMs);
}

}  // namespace lumbrel

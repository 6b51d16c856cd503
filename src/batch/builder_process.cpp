#include "batch/builder_process.h"

#include <vector>

#include "toolkit/file_time.h"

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
    builder.processId_ = created.dwProcessId;
    KernelHandle thread(created.hThread);
    // Without JOB_OBJECT_LIMIT_BREAKAWAY_OK nothing in it can leave.
    builder.job_.reset(CreateJobObjectW(nullptr, nullptr));
    if (builder.job_ && start.endWithUs) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        // A job that cannot be told so would let the builder outlive us: it
        // counts as no job, and the builder runs as one outside a job does.
        if (!SetInformationJobObject(builder.job_.get(), JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits))
            builder.job_.reset();
    }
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

std::vector<std::uint32_t> StartedBuilder::ProcessIds() const {
    if (job_) {
        // Room for a builder and its compiler and linker, and more: a list
        // that does not fit is asked for again at its full length.
        DWORD room = 16;
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::vector<std::uint8_t> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) +
                                             room * sizeof(ULONG_PTR));
            auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
            if (QueryInformationJobObject(job_.get(), JobObjectBasicProcessIdList, list,
                                          static_cast<DWORD>(buffer.size()), nullptr) ||
                GetLastError() == ERROR_MORE_DATA) {
                if (list->NumberOfAssignedProcesses > list->NumberOfProcessIdsInList &&
                    list->NumberOfAssignedProcesses > room) {
                    room = list->NumberOfAssignedProcesses + 4;
                    continue;
                }
                std::vector<std::uint32_t> ids;
                for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i)
                    ids.push_back(static_cast<std::uint32_t>(list->ProcessIdList[i]));
                if (!ids.empty()) return ids;
            }
            break;
        }
    }
    return processId_ != 0 ? std::vector<std::uint32_t>{processId_} : std::vector<std::uint32_t>{};
}

std::optional<std::uint64_t> StartedBuilder::ProcessorTime() const noexcept {
    auto ticks = [](const LARGE_INTEGER& time) { return static_cast<std::uint64_t>(time.QuadPart); };
    if (job_) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &accounting,
                                      sizeof accounting, nullptr))
            return ticks(accounting.TotalUserTime) + ticks(accounting.TotalKernelTime);
    }
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process_.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    return FileTimeTicks(kernel) + FileTimeTicks(user);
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

// A started builder: the process and the job object that holds it and every
// process it starts (the IDE runs its compiler and linker as children), owned
// together and ended together. Several can run at once; whoever started them
// waits for them, so this knows nothing of waiting or of the window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/handles.h"

namespace lumbrel {

// The exit code a program ended for its time limit is terminated with.
inline constexpr std::uint32_t kTimedOutExitCode = 1;

struct ProcessStart {
    // The started program's first show state (STARTF_USESHOWWINDOW); nullopt
    // lets the program choose.
    std::optional<std::int16_t> showWindow;
    // Passed on; nullopt means NORMAL_PRIORITY_CLASS. With CREATE_SUSPENDED
    // given, the program stays suspended.
    std::optional<std::uint32_t> creationFlags;
    // The program file, given to CreateProcess as the application name (quotes
    // dropped); empty: the command line's first word names it.
    std::wstring applicationName;
    // The builder's job ends when the last handle to it closes, ours included
    // when we are killed (KILL_ON_JOB_CLOSE): a build server that cancels a run
    // by ending us leaves no IDE writing its outputs later. Off, a builder
    // outlives us, as a user who closes the window expects.
    bool endWithUs = false;
};

class StartedBuilder {
public:
    StartedBuilder() = default;
    StartedBuilder(StartedBuilder&&) noexcept = default;
    StartedBuilder& operator=(StartedBuilder&&) noexcept = default;
    StartedBuilder(const StartedBuilder&) = delete;
    StartedBuilder& operator=(const StartedBuilder&) = delete;

    // Starts the program in a job object of its own, without handing it any of
    // our handles. Nothing (an empty owner) when it cannot be started; then
    // StartError holds the system's error code.
    static StartedBuilder Start(const std::wstring& commandLine, const ProcessStart& start);

    explicit operator bool() const noexcept { return static_cast<bool>(process_); }
    HANDLE Process() const noexcept { return process_.get(); }
    DWORD StartError() const noexcept { return startError_; }
    // False when the system would not put it in a job of its own (before
    // Windows 8 a process already in a job cannot join another): ending it then
    // ends the builder alone.
    bool InJob() const noexcept { return static_cast<bool>(job_); }

    // True once the program has first waited for input, or cannot (it has no
    // message loop, or has ended); asked without waiting.
    bool PollIdle() noexcept;
    bool HasEnded() const noexcept { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }
    // The ids of the processes in its job (the builder's own id where it has no job).
    std::vector<std::uint32_t> ProcessIds() const;
    // The processor time its job has used so far, in 100 ns units: of every
    // process in it, ended ones too (the builder's own where it has no job);
    // nothing when the system cannot say.
    std::optional<std::uint64_t> ProcessorTime() const noexcept;
    // The exit code once it has ended.
    std::optional<std::uint32_t> ExitCode() const noexcept;
    // Ends the builder and everything in its job with that exit code, and
    // gives it a few seconds to be gone.
    void EndTree(std::uint32_t exitCode) noexcept;

private:
    KernelHandle process_;
    KernelHandle job_;
    DWORD startError_ = 0;
    DWORD processId_ = 0;
    bool idle_ = false;
};

}  // namespace lumbrel

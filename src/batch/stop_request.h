// The request to stop a batch: the window's cmdStop and the console's Ctrl+C
// alike. The first level lets no further project start and waits for the
// running builds; the second also ends every running builder. Safe to raise
// from another thread (the console's handler): it wakes the batch's wait.
#pragma once

#include <atomic>

#include "toolkit/handles.h"

namespace lumbrel {

// The exit code the builders a second stop ends are given: the one Windows
// gives a program that Ctrl+C ended.
inline constexpr unsigned long kEndedByStopExitCode = 0xC000013A;

class StopRequest {
public:
    StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // No project starts after this.
    void Request() noexcept;
    // Also ends the running builders.
    void EndRunning() noexcept;
    // Each batch starts without a request.
    void Clear() noexcept;

    bool Requested() const noexcept { return level_.load() > 0; }
    bool EndRunningRequested() const noexcept { return level_.load() > 1; }
    // Signalled once for each raise; a wait includes it to wake at once.
    HANDLE WakeEvent() const noexcept { return wake_.get(); }

private:
    void Raise(int level) noexcept;

    std::atomic<int> level_{0};
    KernelHandle wake_;
};

}  // namespace lumbrel

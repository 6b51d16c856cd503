// A file kept on disk as a run goes, written again at most a second after any
// change: at once when the last write was a second ago or more, else by a
// thread timer, which fires while the run waits (the batch's wait lets the
// thread's messages through). So a change is on disk at most a second late
// even when nothing happens after it, which is what a killed run leaves, and
// a burst of changes costs one write. A write the file refused (a reader
// holding it open keeps it from being replaced) is tried again a second
// later, with or without another change: else the last change before a long
// quiet stretch, such as a build that hangs, would never reach the disk.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "toolkit/services.h"

namespace lumbrel {

class LateWrite {
public:
    // The most a change waits for its write.
    static constexpr std::uint32_t kMostLateMs = 1000;

    // services: the clock; null: the system's. write: false when the file
    // could not be written.
    LateWrite(Services* services, std::function<bool()> write);
    ~LateWrite();
    LateWrite(const LateWrite&) = delete;
    LateWrite& operator=(const LateWrite&) = delete;

    void Changed();
    // Writes at once, whatever changed or not (the run's start and end).
    void WriteNow();
    // What the timer does: writes what changed once it is due, else waits on.
    void WriteWhenDue();
    // The timer with this id fired and is gone.
    void TimerEnded(UINT_PTR id) noexcept;
    // What changed is left unwritten: the owner writes its last version itself.
    void Stop() noexcept {
        StopTimer();
        changed_ = false;
    }

private:
    std::uint32_t Now() const;
    void StartTimer(std::uint32_t milliseconds);
    void StopTimer() noexcept;

    Services* services_;
    std::function<bool()> write_;
    std::optional<std::uint32_t> lastWrite_;
    bool changed_ = false;
    UINT_PTR timer_ = 0;
};

}  // namespace lumbrel

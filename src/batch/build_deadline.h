// What the waits for builders share: the slice in which a builder's first
// idle moment is asked for, and one build's time limit by the services' clock
// (so tests can move it), counted from that build's own start.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "toolkit/services.h"

namespace lumbrel {

// While a builder has not yet been idle, how long a wait lasts before its
// idle state is asked again: WaitForInputIdle cannot wake for our own
// messages, so it is asked without waiting, between waits that can.
inline constexpr DWORD kIdleSliceMs = 50;

class Deadline {
public:
    Deadline(std::optional<std::uint32_t> limitMs, Services& services)
        : limitMs_(limitMs), services_(&services), start_(services.TickCount()) {}

    bool Passed() const { return limitMs_ && services_->TickCount() - start_ >= *limitMs_; }

    // The longest one wait may sleep: at most cap, and never past the limit.
    DWORD SleepMs(DWORD cap) const {
        if (!limitMs_) return cap;
        const std::uint32_t elapsed = services_->TickCount() - start_;
        const std::uint32_t left = elapsed >= *limitMs_ ? 0 : *limitMs_ - elapsed;
        return cap == INFINITE || left < cap ? left : cap;
    }

private:
    std::optional<std::uint32_t> limitMs_;
    Services* services_;
    std::uint32_t start_;
};

}  // namespace lumbrel

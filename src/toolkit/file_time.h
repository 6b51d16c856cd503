// A FILETIME as one number: 100-nanosecond ticks since 1601, the form in
// which times are compared, subtracted and stored.
#pragma once

#include <windows.h>

#include <cstdint>

namespace lumbrel {

constexpr std::uint64_t FileTimeTicks(const FILETIME& time) noexcept {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace lumbrel

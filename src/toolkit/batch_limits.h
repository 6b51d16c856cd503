// The limits of a batch, held to alike by the settings file, the engine and
// both programs' switches and menus: here, in the one layer all of them use.
#pragma once

#include <cstdint>

namespace lumbrel {

// The most builders a batch runs at once.
inline constexpr int kMaxParallelBuilds = 16;

// The longest time limit: the most seconds whose milliseconds a wait can count (about 49.7 days).
inline constexpr std::uint32_t kMostTimeLimitSeconds = 4294967;

}  // namespace lumbrel

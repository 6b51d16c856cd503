// Waiting for something to happen in another process or thread: the condition
// is asked every few milliseconds until it holds. The limit only ends a wait
// for what never comes; it is far beyond what any machine needs, so a slow or
// busy one never reaches it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace lumbrel::test {

inline constexpr std::chrono::milliseconds kEventWait{60000};

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kEventWait) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace lumbrel::test

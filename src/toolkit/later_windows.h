// Functions that Windows gained after XP, found at run time so that both
// programs still start on XP SP3: where the system lacks one, a stand-in of
// ours gives the same answer.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string_view>

namespace lumbrel {

// A function of a system DLL by name, or null where that Windows lacks it.
FARPROC SystemFunction(const wchar_t* dll, const char* name) noexcept;

template <typename Function>
Function SystemFunctionAs(const wchar_t* dll, const char* name) noexcept {
    // Through void (*)(), which converts to any function type without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(SystemFunction(dll, name)));
}

// SetThreadErrorMode (Windows 7); before it, only the process-wide SetErrorMode.
using SetThreadErrorModeFunction = BOOL(WINAPI*)(DWORD, LPDWORD);
SetThreadErrorModeFunction SystemSetThreadErrorMode() noexcept;

// CompareStringOrdinal ignoring case (Vista): CSTR_LESS_THAN, CSTR_EQUAL or
// CSTR_GREATER_THAN. Before Vista, OrdinalCompareIgnoringCase answers.
int CompareOrdinalIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept;
// Each UTF-16 unit in upper case by the invariant mapping, then compared by value,
// as CompareStringOrdinal does.
int OrdinalCompareIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept;

// GetTickCount's 32-bit count of milliseconds, which wraps after 49.7 days,
// made a 64-bit count that does not: GetTickCount64 where Windows has none.
// Every thread may ask; a count read just before another thread's later one
// is answered with that later count, so the answer never goes back.
class TickExtender {
public:
    // Behind the last answer by less than this: a read that lost a race, not a wrap.
    static constexpr std::uint32_t kLateReadMs = 60 * 60 * 1000;

    // Right as long as it is asked at least once in every 49 days. The first
    // answer is the tick itself, however long Windows has been running.
    std::uint64_t Extend(std::uint32_t tick) noexcept {
        std::uint64_t last = last_.load(std::memory_order_relaxed);
        for (;;) {
            std::uint64_t next = tick;
            if (last != kNone) {
                const std::uint32_t step = tick - static_cast<std::uint32_t>(last);
                if (step > ~kLateReadMs) return last;
                next = last + step;
            }
            if (last_.compare_exchange_weak(last, next, std::memory_order_relaxed)) return next;
        }
    }

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    std::atomic<std::uint64_t> last_{kNone};
};

// GetTickCount64 where Windows has it (Vista and later), else GetTickCount extended.
std::uint64_t TickCount64() noexcept;

}  // namespace lumbrel

// The stand-ins for functions that XP lacks give the answers the functions give.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/error_mode.h"
#include "toolkit/later_windows.h"

namespace lumbrel {
namespace {

TEST(TickExtender, CountsTheWrapAndNeverGoesBack) {
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    const struct {
        const char* what;
        std::vector<std::uint32_t> ticks;
        std::vector<std::uint64_t> counts;
    } cases[] = {
        {"a plain rise", {10, 20, 5000}, {10, 20, 5000}},
        {"the 32-bit count wraps", {0xFFFFFFF0u, 0x10}, {0xFFFFFFF0u, kWrap + 0x10}},
        {"two wraps, each seen once",
         {0xFFFFFF00u, 5, 0x80000000u, 0xFFFFFF00u, 7},
         {0xFFFFFF00u, kWrap + 5, kWrap + 0x80000000u, kWrap + 0xFFFFFF00u, 2 * kWrap + 7}},
        {"a read that lost a race to a later one", {1000, 999, 1001}, {1000, 1000, 1001}},
        {"a late read across the wrap", {3, 0xFFFFFFFEu, 4}, {3, 3, 4}},
        {"a long gap between two asks", {100, 100 + 40u * 24 * 3600 * 1000}, {100, 100 + 40ull * 24 * 3600 * 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TickExtender extender;
        std::vector<std::uint64_t> counts;
        for (const std::uint32_t tick : c.ticks) counts.push_back(extender.Extend(tick));
        EXPECT_EQ(counts, c.counts);
    }
}

TEST(TickCount64, FollowsTheSystemsCount) {
    const std::uint64_t before = GetTickCount64();
    const std::uint64_t ours = TickCount64();
    EXPECT_GE(ours, before);
    EXPECT_LE(ours, GetTickCount64());
}

TEST(OrdinalCompareIgnoringCase, OrdersAsCompareStringOrdinalDoes) {
    const std::vector<std::wstring> names = {
        L"", L"a", L"A", L"b", L"B", L"ab", L"AB", L"aB", L"abc", L"_", L"[", L"`", L"{", L"~", L"0", L"9",
        L"Z", L"z", L"Work Files", L"WORK FILES", L"work_files", L"work-files",
        L"\u00E4", L"\u00C4", L"\u00E9t\u00E9", L"\u00C9T\u00C9", L"\u00DF", L"\u03C3", L"\u03A3",
        L"\u0436", L"\u0416", L"\uFF41", L"\uFF21", L"\uFF5A", L"\uFF8C\uFF9F\uFF9B", L"\u30D7\u30ED",
        L"\u65E5\u672C", L"\u0131", L"I", L"i", L"\u0130",
    };
    for (const auto& a : names) {
        for (const auto& b : names) {
            const int system = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                    static_cast<int>(b.size()), TRUE);
            EXPECT_EQ(OrdinalCompareIgnoringCase(a, b), system) << testing::PrintToString(a) << " against "
                                                                << testing::PrintToString(b);
            EXPECT_EQ(CompareOrdinalIgnoringCase(a, b), system);
        }
    }
}

TEST(FailCriticalErrors, WithoutAModePerThreadSetsTheProcesssModeForItsLifetime) {
    const UINT outside = SetErrorMode(SEM_NOGPFAULTERRORBOX);
    {
        FailCriticalErrors quiet(nullptr);
        EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS));
    }
    EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
    SetErrorMode(outside);
}

TEST(FailCriticalErrors, WithAModePerThreadLeavesTheProcesssModeAlone) {
    ASSERT_NE(SystemSetThreadErrorMode(), nullptr) << "this Windows has SetThreadErrorMode";
    const UINT outside = GetErrorMode();
    {
        FailCriticalErrors quiet;
        EXPECT_EQ(GetThreadErrorMode() & SEM_FAILCRITICALERRORS, static_cast<DWORD>(SEM_FAILCRITICALERRORS));
        EXPECT_EQ(GetErrorMode(), outside);
    }
    EXPECT_EQ(GetThreadErrorMode() & SEM_FAILCRITICALERRORS, 0u);
}

}  // namespace
}  // namespace lumbrel

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>

#include "toolkit/decimal_text.h"

namespace lumbrel {
namespace {

std::wstring Printf(double value) {
    wchar_t text[340];
    std::swprintf(text, 340, L"%.1f", value);
    return text;
}

TEST(OneDecimal, RoundsTheDoublesExactValueWithTiesToEven) {
    const std::pair<double, std::wstring> cases[] = {
        {0.0, L"0.0"},        {0.25, L"0.2"},  // a tie, exactly: to the even tenth
        {0.75, L"0.8"},       {1.25, L"1.2"},
        {0.05, L"0.1"},  // a little above 0.05 as a double
        {0.35, L"0.3"},  // a little below 0.35
        {1129.45, L"1129.5"}, {999.96, L"1000.0"},
        {1e-300, L"0.0"},     {123456789.25, L"123456789.2"},
        {-0.04, L"-0.0"},     {1e20, L"100000000000000000000.0"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(OneDecimal(value), expected) << value;
}

TEST(OneDecimal, WritesWhatPrintfWritesForThePagesPositionsAndSeconds) {
    // Every quarter and every microsecond step a page's axis produces, and
    // positions on a plot of 900 pixels over batches of odd lengths.
    for (std::uint64_t us = 0; us < 3'000'000; us += 250) {
        const double seconds = static_cast<double>(us) / 1e6;
        ASSERT_EQ(OneDecimal(seconds), Printf(seconds)) << us;
    }
    for (std::uint64_t end : {1'234'567ull, 98'765'432ull, 3'600'000'001ull}) {
        for (std::uint64_t us = 0; us <= end; us += end / 9973) {
            const double x = 230 + static_cast<double>(us) * 900 / static_cast<double>(end);
            ASSERT_EQ(OneDecimal(x), Printf(x)) << us << " of " << end;
            ASSERT_EQ(OneDecimal(x + 0.05), Printf(x + 0.05)) << us << " of " << end;
        }
    }
}

}  // namespace
}  // namespace lumbrel

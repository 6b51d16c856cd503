#include "toolkit/decimal_text.h"

#include <cmath>
#include <cstdint>
#include <cwchar>

namespace lumbrel {

std::wstring OneDecimal(double value) {
    // The rare rest (a sign, a huge value, not a number) goes to the C library.
    if (std::signbit(value) || !(value < 1e15)) {
        wchar_t text[340];
        std::swprintf(text, 340, L"%.1f", value);
        return text;
    }
    // value = mantissa * 2^exponent exactly, so the rounding is done on
    // integers, with no error of its own.
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    std::uint64_t tenths = 0;
    if (exponent >= 0) {
        tenths = (mantissa << exponent) * 10;
    } else if (exponent >= -60) {
        // Below 2^-60 the value is under a hundredth: 0.0.
        const int shift = -exponent;
        const std::uint64_t scaled = mantissa * 10;
        tenths = scaled >> shift;
        const std::uint64_t rest = scaled - (tenths << shift);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (tenths & 1) != 0)) ++tenths;
    }
    // Written from the right, as the C library's own integer formatting costs as much again.
    wchar_t digits[24];
    wchar_t* at = digits + 24;
    *--at = static_cast<wchar_t>(L'0' + tenths % 10);
    *--at = L'.';
    tenths /= 10;
    do {
        *--at = static_cast<wchar_t>(L'0' + tenths % 10);
        tenths /= 10;
    } while (tenths != 0);
    return std::wstring(at, digits + 24);
}

}  // namespace lumbrel

#include "window/centring.h"

#include <cmath>

namespace lumbrel {

namespace {

// Half to even, without depending on the floating-point rounding mode.
long RoundHalfToEven(double value) noexcept {
    const double below = std::floor(value);
    const double fraction = value - below;
    auto whole = static_cast<long>(below);
    if (fraction > 0.5) return whole + 1;
    if (fraction < 0.5) return whole;
    return (whole % 2 == 0) ? whole : whole + 1;
}

}  // namespace

long CentredEdge(double screenTwips, double windowTwips) noexcept {
    return RoundHalfToEven(screenTwips - windowTwips) / 2;  // integer division truncates toward zero
}

}  // namespace lumbrel

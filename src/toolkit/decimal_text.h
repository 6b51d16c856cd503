// Numbers with one decimal, as printf's "%.1f" writes them, for pages that
// write thousands of them: the C library's formatting of a double is the
// dearest part of such a page under Wine.
#pragma once

#include <string>

namespace lumbrel {

// The value rounded to tenths as "%.1f" rounds it (the nearest tenth of the
// double's exact value, a tie to the even tenth), and written as it writes it.
std::wstring OneDecimal(double value);

}  // namespace lumbrel

// Cuts a text at its first NUL character: for buffers and fixed-size fields
// that the operating system fills.
#pragma once

#include <string>

namespace lumbrel {

// The characters before the first NUL, or the whole text when it holds none.
std::wstring TrimAtNull(std::wstring text);

}  // namespace lumbrel

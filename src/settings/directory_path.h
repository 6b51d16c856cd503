// Directory texts as the settings code needs them.
#pragma once

#include <string>

namespace lumbrel {

// The directory with a final backslash; the empty text stays empty, so a name
// appended to it is looked for in the current directory. Decided on the wide
// text: in Shift-JIS the last byte of 表 is 0x5C, yet 表 is no backslash.
std::wstring WithTrailingBackslash(std::wstring directory);

// The Windows directory (GetWindowsDirectoryA, 256-byte buffer) with a final
// backslash; empty when it cannot be had within that buffer.
std::wstring WindowsDirectory();

}  // namespace lumbrel

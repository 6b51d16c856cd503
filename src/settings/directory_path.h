// Directory texts as the settings code needs them.
#pragma once

#include <string>

namespace lumbrel {

// The Windows directory (GetWindowsDirectoryA, 256-byte buffer) with a final
// backslash; empty when it cannot be had within that buffer.
std::wstring WindowsDirectory();

}  // namespace lumbrel

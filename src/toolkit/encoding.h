// Conversion between the program's wide text and the system's ANSI code page
// (932, Shift-JIS, on the target). Used only where bytes are part of a file
// format or a stated limit: the private-profile INI files.
#pragma once

#include <string>
#include <string_view>

namespace lumbrel {

std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);

}  // namespace lumbrel

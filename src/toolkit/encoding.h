// Conversion between the program's wide text and the system's ANSI code page
// (932, Shift-JIS, on the target). Used only where bytes are part of a file
// format or a stated limit: the private-profile INI files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumbrel {

std::string ToAnsi(std::wstring_view text);
// The text in the ANSI code page with no character replaced by a look-alike
// ("Müller" would become "Muller" in code page 932); nothing when a character
// has no exact form there.
std::optional<std::string> ToAnsiExactly(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);

}  // namespace lumbrel

// Conversion between the program's wide text and bytes: the system's ANSI code
// page (932, Shift-JIS, on the target) where bytes are part of a file format or
// a stated limit (the private-profile INI files), UTF-8 for the files and
// output of our own, and a given code page for what a builder writes.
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

// A lone surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes);

std::string ToCodePage(std::wstring_view text, unsigned codePage);
std::wstring FromCodePage(std::string_view bytes, unsigned codePage);

}  // namespace lumbrel

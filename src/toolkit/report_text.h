// What may go into the program's own text files and reports, and the
// system's own words for an error code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumbrel {

// The replacement character (U+FFFD) for a character that a text file or an
// XML 1.0 document cannot carry as it is: a control character other than tab,
// line feed and carriage return, and the non-characters U+FFFE and U+FFFF.
// Every other character is returned unchanged.
wchar_t Printable(wchar_t c) noexcept;

// The text as XML character data, or as an attribute's value (where tabs and
// line ends are written as references, or a reader would take them for
// spaces); what XML cannot carry made Printable.
std::wstring XmlEscaped(const std::wstring& text, bool attribute);
// The same, appended where it goes: for a page of thousands of pieces,
// written again every second, where a text of its own for each costs much.
void AppendXmlEscaped(std::wstring& out, std::wstring_view text, bool attribute);

// The system's message for an error code (FormatMessage, the user's language),
// on one line without its final full stop; "ｴﾗｰ N" when the system has none.
std::wstring SystemMessage(std::uint32_t errorCode);

}  // namespace lumbrel

// The two paths of a builder's command line made safe to pass: the builder's
// own path and the project's short path.
#pragma once

#include <optional>
#include <string>

namespace lumbrel {

// The path in double quotes when it holds a space and is not quoted already:
// unquoted, "C:\Program Files\VB\VB32.EXE" would make CreateProcess try
// "C:\Program.exe" first.
std::wstring QuotedIfSpaced(const std::wstring& path);

// The short (8.3) form of an existing path, or nothing when the conversion
// fails or the result does not fit the builders' 256-character buffer.
std::optional<std::wstring> ShortPathOf(const std::wstring& fullPath);

// Why ShortPathOf gives nothing for the path, in words that tell the user
// what to change: a name the system trims, a short path the system would not
// give, or one too long for the builder.
std::wstring WhyNoShortPath(const std::wstring& fullPath);

}  // namespace lumbrel

// One text value of an ANSI INI file, read the way both of the program's INI
// files are read: a bare file name (so the file in the Windows directory), a
// 256-byte buffer, and the returned byte count cut before the conversion to
// wide text.
#pragma once

#include <string>

namespace lumbrel {

// The value, or the empty text when the file, the section or the key is
// missing. A value longer than 255 bytes comes back as its first 255 bytes.
std::wstring ReadProfileText(const std::wstring& fileName, const std::wstring& section,
                             const std::wstring& key);

}  // namespace lumbrel

#include "settings/profile_string.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "toolkit/encoding.h"

namespace lumbrel {

std::wstring ReadProfileText(const std::wstring& fileName, const std::wstring& section,
                             const std::wstring& key) {
    // The buffer size is part of the file's contract: values are limited to
    // 255 bytes of Shift-JIS, not 255 characters.
    constexpr DWORD kBufferBytes = 256;
    char buffer[kBufferBytes] = {};
    const std::string sectionBytes = ToAnsi(section);
    const std::string keyBytes = ToAnsi(key);
    const std::string fileBytes = ToAnsi(fileName);
    const DWORD length = GetPrivateProfileStringA(sectionBytes.c_str(), keyBytes.c_str(), "", buffer,
                                                  kBufferBytes, fileBytes.c_str());
    // The count is of bytes; cutting the wide text instead would split or
    // keep the wrong number of double-byte characters.
    std::string_view value(buffer, std::min<DWORD>(length, kBufferBytes - 1));
    // When the cut falls inside a double-byte character, Wine leaves out its
    // first half but still counts it, so a NUL ends the value early.
    value = value.substr(0, value.find('\0'));
    return FromAnsi(value);
}

}  // namespace lumbrel

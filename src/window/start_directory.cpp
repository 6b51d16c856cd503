#include "window/start_directory.h"

#include <windows.h>

#include <cwctype>

namespace lumbrel {

bool IsShowableDirectory(const std::wstring& path) {
    if (path.size() < 2 || path[1] != L':' || !std::iswalpha(path[0])) return false;
    if (path[0] > 0x7F) return false;  // a full-width letter is no drive
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace lumbrel

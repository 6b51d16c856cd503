#include "batch/command_line_paths.h"

#include <windows.h>

namespace lumbrel {

namespace {
// The buffer size the builders have always been given: 255 characters and the NUL.
constexpr DWORD kShortPathBuffer = 256;
}  // namespace

std::wstring QuotedIfSpaced(const std::wstring& path) {
    const bool quoted = path.size() >= 2 && path.front() == L'"' && path.back() == L'"';
    if (quoted || path.find(L' ') == std::wstring::npos) return path;
    return L"\"" + path + L"\"";
}

std::optional<std::wstring> ShortPathOf(const std::wstring& fullPath) {
    std::wstring buffer(kShortPathBuffer, L' ');
    const DWORD length = GetShortPathNameW(fullPath.c_str(), buffer.data(), kShortPathBuffer);
    // 0: the conversion failed; kShortPathBuffer or more: the size it would need.
    if (length == 0 || length >= kShortPathBuffer) return std::nullopt;
    buffer.resize(length);
    return buffer;
}

}  // namespace lumbrel

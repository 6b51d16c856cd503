#include "batch/command_line_paths.h"

#include <windows.h>

#include "toolkit/paths.h"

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
    // A project below MAX_PATH is asked for as it stands; a deeper one only in
    // the long-path form, whose answer carries the same prefix. The builder
    // gets the plain form, and only when that fits its buffer.
    const std::wstring asked = LongPathForm(fullPath);
    const DWORD needed = GetShortPathNameW(asked.c_str(), nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetShortPathNameW(asked.c_str(), buffer.data(), needed);
    if (length == 0 || length >= needed) return std::nullopt;
    buffer.resize(length);
    if (asked != fullPath) buffer = PlainPathForm(buffer);
    // kShortPathBuffer or more would not fit the builder's buffer.
    if (buffer.size() >= kShortPathBuffer) return std::nullopt;
    return buffer;
}

}  // namespace lumbrel

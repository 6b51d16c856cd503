#include "batch/command_line_paths.h"

#include <windows.h>

#include "toolkit/paths.h"
#include "toolkit/report_text.h"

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
    // One call where the answer fits the usual buffer: each looks up every
    // long name along the path (under Wine a directory read each), and a
    // batch asks this before every build.
    const std::wstring asked = LongPathForm(fullPath);
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetShortPathNameW(asked.c_str(), buffer.data(), MAX_PATH);
    if (length >= MAX_PATH) {
        buffer.assign(length, L'\0');
        const DWORD needed = length;
        length = GetShortPathNameW(asked.c_str(), buffer.data(), needed);
        if (length >= needed) return std::nullopt;
    }
    if (length == 0) return std::nullopt;
    buffer.resize(length);
    if (asked != fullPath) buffer = PlainPathForm(buffer);
    // kShortPathBuffer or more would not fit the builder's buffer.
    if (buffer.size() >= kShortPathBuffer) return std::nullopt;
    return buffer;
}

std::wstring WhyNoShortPath(const std::wstring& fullPath) {
    // A name the system trims when it opens a path: the file is there, yet
    // no program reaches it by that path.
    const size_t root = RootLength(fullPath);
    for (size_t start = root; start < fullPath.size();) {
        size_t end = fullPath.find(L'\\', start);
        if (end == std::wstring::npos) end = fullPath.size();
        const std::wstring name = fullPath.substr(start, end - start);
        if (!name.empty() && (name.back() == L' ' || name.back() == L'.')) {
            return std::wstring(end == fullPath.size() ? L"ﾌｧｲﾙ名" : L"ﾌｫﾙﾀﾞ名") + L" \"" + name + L"\" が" +
                   (name.back() == L' ' ? L"空白" : L"ﾋﾟﾘｵﾄﾞ") +
                   L"で終わっているため、ﾋﾞﾙﾀﾞにﾊﾟｽを渡せません。名前を変えてください";
        }
        start = end + 1;
    }
    const std::wstring asked = LongPathForm(fullPath);
    const DWORD needed = GetShortPathNameW(asked.c_str(), nullptr, 0);
    if (needed == 0) return L"短いﾊﾟｽ (8.3 形式) を得られません: " + SystemMessage(GetLastError());
    if (!ShortPathOf(fullPath)) {
        std::wstring buffer(needed, L'\0');
        const DWORD length = GetShortPathNameW(asked.c_str(), buffer.data(), needed);
        buffer.resize(length < needed ? length : 0);
        return L"短いﾊﾟｽが " + std::to_wstring(PlainPathForm(buffer).size()) + L" 文字あり、ﾋﾞﾙﾀﾞに渡せるのは " +
               std::to_wstring(kShortPathBuffer - 1) + L" 文字までです。浅いﾌｫﾙﾀﾞに移してください";
    }
    // It has one now: it was changed while the batch looked.
    return L"ﾋﾞﾙﾀﾞを起動できません";
}

}  // namespace lumbrel

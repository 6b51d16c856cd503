#include "console/only_list.h"

#include <cwctype>
#include <map>

#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r");
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t\r") - first + 1);
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(separator, start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring part = Trimmed(text.substr(start, end - start));
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// One spelling for a path below the directory: "\" between folders, no "."
// folder in front, upper case (the file system ignores the case).
std::wstring Key(std::wstring path) {
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(c));
    while (path.starts_with(L".\\")) path.erase(0, 2);
    return path;
}

}  // namespace

std::optional<std::vector<std::wstring>> OnlyNames(const std::wstring& list) {
    if (!list.starts_with(L"@")) return Split(list, L';');
    const std::optional<std::string> bytes = ReadWholeFile(list.substr(1));
    if (!bytes) return std::nullopt;
    std::string text = *bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return Split(FromUtf8(text), L'\n');
}

OnlyChoice ChooseOnly(const std::wstring& list, const std::wstring& base,
                      const std::vector<std::wstring>& paths) {
    OnlyChoice choice;
    const std::optional<std::vector<std::wstring>> names = OnlyNames(list);
    if (!names) {
        choice.error = L"/only のﾌｧｲﾙを読めません: " + list.substr(1) +
                       L"。ﾌﾟﾛｼﾞｪｸﾄを1行に1つ書いたﾌｧｲﾙを指定してください。";
        return choice;
    }
    if (names->empty()) {
        choice.error = L"/only にﾌﾟﾛｼﾞｪｸﾄがありません。ﾃﾞｨﾚｸﾄﾘからの相対ﾊﾟｽを ; で区切って指定してください。";
        return choice;
    }
    std::map<std::wstring, size_t> found;
    for (size_t i = 0; i < paths.size(); ++i) {
        const bool below = paths[i].size() > base.size() && Key(paths[i].substr(0, base.size())) == Key(base);
        found.emplace(Key(below ? paths[i].substr(base.size()) : paths[i]), i);
    }
    std::vector<bool> chosen(paths.size(), false);
    for (const std::wstring& name : *names) {
        const auto at = found.find(Key(name));
        if (at == found.end()) {
            choice.error = L"/only のﾌﾟﾛｼﾞｪｸﾄが見つかりません: " + name + L" (" + base +
                           L" から)。ﾂﾘｰが変わったならﾘｽﾄ (やﾊﾟｲﾌﾟﾗｲﾝ) を作り直してください。";
            return choice;
        }
        chosen[at->second] = true;
    }
    choice.chosen = std::move(chosen);
    return choice;
}

}  // namespace lumbrel

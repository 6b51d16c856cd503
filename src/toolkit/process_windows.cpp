#include <windows.h>

#include <algorithm>

#include "toolkit/services.h"

namespace lumbrel {

namespace {

// Window texts longer than this say nothing more that a record needs.
constexpr int kMostTextChars = 1024;

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    const int length = GetClassNameW(window, name, 64);
    return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// GetWindowTextW reads another process's window text from the system's copy
// and sends no WM_GETTEXT, so a builder that answers no message cannot hang us.
std::wstring TextOf(HWND window) {
    std::wstring text(kMostTextChars + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), kMostTextChars + 1);
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

struct Search {
    const std::vector<std::uint32_t>* processIds;
    std::vector<ProcessWindow>* found;
};

struct ChildTexts {
    std::vector<std::wstring> statics;
    std::vector<std::wstring> buttons;
};

BOOL CALLBACK AddChildText(HWND child, LPARAM param) {
    auto& texts = *reinterpret_cast<ChildTexts*>(param);
    if (!IsWindowVisible(child)) return TRUE;
    const std::wstring className = ClassOf(child);
    const bool isStatic = lstrcmpiW(className.c_str(), L"Static") == 0;
    if (!isStatic && lstrcmpiW(className.c_str(), L"Button") != 0) return TRUE;
    std::wstring text = TextOf(child);
    if (!text.empty()) (isStatic ? texts.statics : texts.buttons).push_back(std::move(text));
    return TRUE;
}

BOOL CALLBACK AddWindow(HWND window, LPARAM param) {
    const Search& search = *reinterpret_cast<const Search*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (std::find(search.processIds->begin(), search.processIds->end(), processId) ==
        search.processIds->end())
        return TRUE;
    if (!IsWindowVisible(window)) return TRUE;
    ProcessWindow found;
    found.processId = processId;
    found.className = ClassOf(window);
    found.title = TextOf(window);
    // What it says before what it offers, whatever order its controls are in.
    ChildTexts texts;
    EnumChildWindows(window, AddChildText, reinterpret_cast<LPARAM>(&texts));
    found.texts = std::move(texts.statics);
    found.texts.insert(found.texts.end(), texts.buttons.begin(), texts.buttons.end());
    search.found->push_back(std::move(found));
    return TRUE;
}

}  // namespace

std::vector<ProcessWindow> VisibleWindowsOfProcesses(const std::vector<std::uint32_t>& processIds) {
    std::vector<ProcessWindow> found;
    if (processIds.empty()) return found;
    Search search{&processIds, &found};
    EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&search));
    return found;
}

}  // namespace lumbrel

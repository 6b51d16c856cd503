/*
 * Finds windows by running an enumeration callback over a small search struct on the caller's
 * stack, then reads their text by message. A callback returns FALSE at its first match, which ends
 * the enumeration, so a null result means nothing matched.
 */
#include "window_probe/window_probe.h"

namespace lumbrel::probe {

namespace {

struct ChildSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM state) {
    auto* search = reinterpret_cast<ChildSearch*>(state);
    if (GetDlgCtrlID(child) != search->id) return TRUE;
    search->found = child;
    return FALSE;
}

struct BoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<BoxSearch*>(state);
    // Fifteen characters plus the terminator; a longer class name is cut off but still cannot
    // equal the six-character "#32770".
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || std::wstring(className) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND FindControl(HWND top, int controlId) {
    ChildSearch search{controlId, nullptr};
    // With a null parent, EnumChildWindows would walk the top-level windows instead, hence the
    // check.
    if (top) EnumChildWindows(top, &MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindMessageBox(DWORD processId) {
    BoxSearch search{processId, nullptr};
    EnumWindows(&MatchBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring MessageBoxText(HWND box) {
    return TextOf(GetDlgItem(box, 0xFFFF));  // a message box's static text has ID -1
}

std::wstring TextOf(HWND window) {
    // The extra character holds the terminator: for "Save", length 4 gives a buffer of 5, and
    // WM_GETTEXT returns 4, to which the string is cut. Both sends block until the window's thread
    // answers.
    std::wstring text(static_cast<size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

}  // namespace lumbrel::probe

#include "window/toolkit/label.h"

namespace lumbrel {

bool Label::Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption) {
    // A static without SS_NOPREFIX: the dialog manager finds the access key in
    // its caption and underlines the letter.
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | SS_LEFT;
    HWND hwnd = CreateWindowExW(0, L"STATIC", caption.c_str(), style, pixels.left, pixels.top,
                                pixels.right - pixels.left, pixels.bottom - pixels.top, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                GetModuleHandleW(nullptr), nullptr);
    window_ = Window(hwnd);
    return hwnd != nullptr;
}

}  // namespace lumbrel

#include "toolkit/label.h"

#include "toolkit/child_control.h"

namespace lumbrel {

bool Label::Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption) {
    // A static without SS_NOPREFIX: the dialog manager finds the access key in
    // its caption and underlines the letter.
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | SS_LEFT;
    HWND hwnd = CreateChildControl(parent, L"STATIC", caption.c_str(), style, controlId, pixels);
    return Attach(hwnd);
}

}  // namespace lumbrel

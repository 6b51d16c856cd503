#include "toolkit/command_button.h"

#include "toolkit/child_control.h"

namespace lumbrel {

bool CommandButton::Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption) {
    // WS_GROUP ends the radio group of option buttons created before it in the
    // same container, so the arrow keys stay inside their own array.
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON;
    HWND hwnd = CreateChildControl(parent, L"BUTTON", caption.c_str(), style, controlId, pixels);
    return Attach(hwnd);
}

bool CommandButton::OnCommand(HWND source, UINT notifyCode) {
    if (!window_ || source != window_.hwnd()) return false;
    if (notifyCode == BN_CLICKED && onClick) onClick();
    return true;
}

}  // namespace lumbrel

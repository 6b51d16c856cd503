#include "toolkit/check_box.h"

#include "toolkit/child_control.h"
#include "toolkit/frame.h"

namespace lumbrel {

bool CheckBox::Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption) {
    // Not an automatic box: the user's click goes through SetValue like the program's.
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX;
    HWND hwnd = CreateChildControl(parent, L"BUTTON", caption.c_str(), style, controlId, pixels);
    return Attach(hwnd);
}

void CheckBox::SetValue(bool checked) {
    window_.Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
    if (onClick) onClick();
}

bool CheckBox::Value() const noexcept {
    return window_.Send(BM_GETCHECK) == BST_CHECKED;
}

bool CheckBox::OnCommand(HWND source, UINT notifyCode) {
    if (source != window_.hwnd()) return false;
    if (notifyCode == BN_CLICKED && AcceptsInput(source)) SetValue(!Value());
    return true;
}

}  // namespace lumbrel

/*
 * Runs an array of radio buttons as one choice. A click reaches SetValue through OnCommand. The
 * check marks live in the button windows, and Value reads them back from there.
 */
#include "toolkit/option_group.h"

#include "toolkit/child_control.h"
#include "toolkit/frame.h"

namespace lumbrel {

bool OptionGroup::Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption) {
    // Plain (not automatic) radio buttons: the array decides which one is on,
    // so a click and SetValue take the same path.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON;
    // Only the first button opens a group, so the arrow keys move among the buttons that follow
    // it.
    if (buttons_.empty()) style |= WS_GROUP;
    auto button = std::make_unique<OptionButton>(*this);
    if (!button->Create(parent, controlId, pixels, caption, style)) return false;
    buttons_.push_back(std::move(button));
    return true;
}

bool OptionGroup::OptionButton::Create(HWND parent, int controlId, const RECT& pixels,
                                       const std::wstring& caption, DWORD style) {
    return Attach(CreateChildControl(parent, L"BUTTON", caption.c_str(), style, controlId, pixels));
}

void OptionGroup::SetValue(int index) {
    // An index out of range changes nothing and raises nothing, so -1 does not clear the choice.
    if (index < 0 || index >= Count()) return;
    for (int i = 0; i < Count(); ++i) {
        buttons_[static_cast<size_t>(i)]->view().Send(BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED);
    }
    // Raised after the marks are set, so a handler sees the new Value; it is raised even if that
    // button was already on.
    if (onClick) onClick(index);
}

int OptionGroup::Value() const noexcept {
    for (int i = 0; i < Count(); ++i) {
        if (IsSelected(i)) return i;
    }
    return -1;
}

bool OptionGroup::IsSelected(int index) const noexcept {
    if (index < 0 || index >= Count()) return false;
    return buttons_[static_cast<size_t>(index)]->view().Send(BM_GETCHECK) == BST_CHECKED;
}

bool OptionGroup::OnCommand(HWND source, UINT notifyCode) {
    for (int i = 0; i < Count(); ++i) {
        if (buttons_[static_cast<size_t>(i)]->hwnd() != source) continue;
        if (notifyCode == BN_CLICKED && AcceptsInput(source)) SetValue(i);
        // Other notifications, and clicks refused by AcceptsInput, still count as handled.
        return true;
    }
    return false;
}

}  // namespace lumbrel

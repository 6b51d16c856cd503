/*
 * Moves the keyboard focus out of a control by walking the tab order from the focused window.
 */
#include "toolkit/focus.h"

#include "toolkit/frame.h"

namespace lumbrel {

bool HoldsFocus(HWND control) noexcept {
    HWND focus = GetFocus();
    return control && focus && (focus == control || IsChild(control, focus));
}

HWND MoveFocusOff(HWND control) {
    if (!HoldsFocus(control)) return nullptr;
    HWND focus = GetFocus();
    HWND top = GetAncestor(control, GA_ROOT);
    HWND target = nullptr;
    // The tab order wraps round; the walk ends when it is back where it began.
    for (HWND next = GetNextDlgTabItem(top, focus, FALSE); next && next != focus;
         next = GetNextDlgTabItem(top, next, FALSE)) {
        // AcceptsInput also looks at the containers, so an enabled control in a disabled frame is
        // passed over.
        if (next != control && !IsChild(control, next) && AcceptsInput(next) && IsWindowVisible(next)) {
            target = next;
            break;
        }
    }
    if (!target) target = top;
    SetFocus(target);
    return target;
}

void DisableKeepingFocus(HWND control) {
    // This comes first because HoldsFocus must still find the focus inside the control.
    MoveFocusOff(control);
    EnableWindow(control, FALSE);
}

}  // namespace lumbrel

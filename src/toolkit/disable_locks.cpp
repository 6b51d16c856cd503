#include "toolkit/disable_locks.h"

#include <utility>

#include "toolkit/focus.h"
#include "toolkit/frame.h"

namespace lumbrel {

void DisableLocks::Disable(HWND control) {
    Lock& lock = locks_[control];
    if (lock.holders++ == 0) {
        lock.wasEnabled = IsWindowEnabled(control) != FALSE;
        HWND focus = GetFocus();
        if (HWND movedTo = MoveFocusOff(control)) {
            if (!focusBack_) focusBack_ = focus;
            focusMovedTo_ = movedTo;
        }
        EnableWindow(control, FALSE);
    }
}

void DisableLocks::Enable(HWND control) {
    const auto found = locks_.find(control);
    if (found == locks_.end()) return;
    if (--found->second.holders == 0) {
        const bool wasEnabled = found->second.wasEnabled;
        locks_.erase(found);
        EnableWindow(control, wasEnabled ? TRUE : FALSE);
    }
    if (!locks_.empty() || !focusBack_) return;
    HWND back = std::exchange(focusBack_, nullptr);
    HWND movedTo = std::exchange(focusMovedTo_, nullptr);
    // Only while the focus is still where it was put: a move of the user's own wins.
    if (GetFocus() == movedTo && IsWindow(back) && IsWindowVisible(back) && AcceptsInput(back))
        SetFocus(back);
}

int DisableLocks::Holders(HWND control) const {
    const auto found = locks_.find(control);
    return found == locks_.end() ? 0 : found->second.holders;
}

DisabledDuringRun::DisabledDuringRun(DisableLocks& locks, std::initializer_list<HWND> controls)
    : locks_(locks), controls_(controls) {
    for (HWND control : controls_) locks_.Disable(control);
}

DisabledDuringRun::~DisabledDuringRun() {
    for (HWND control : controls_) locks_.Enable(control);
}

}  // namespace lumbrel

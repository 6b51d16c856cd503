// A hidden parent that hands the notifications it gets to the test, as the main
// window hands them to its controls: so a click made with BM_CLICK, or an
// owner-drawn row being measured and drawn, travels the whole way it does for a user.
#pragma once

#include <windows.h>

#include <functional>

#include "support/hidden_parent.h"

namespace lumbrel::test {

class RoutingParent {
public:
    RoutingParent();
    ~RoutingParent();
    RoutingParent(const RoutingParent&) = delete;
    RoutingParent& operator=(const RoutingParent&) = delete;

    HWND hwnd() const noexcept { return parent_.hwnd(); }

    // Each WM_COMMAND, when set.
    std::function<void(HWND source, UINT notifyCode)> onCommand;
    // WM_DRAWITEM and WM_MEASUREITEM, when set: true when a control took the message.
    std::function<bool(const DRAWITEMSTRUCT&)> onDrawItem;
    std::function<bool(MEASUREITEMSTRUCT&)> onMeasureItem;

private:
    static LRESULT CALLBACK Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR self);

    HiddenParent parent_;
};

}  // namespace lumbrel::test

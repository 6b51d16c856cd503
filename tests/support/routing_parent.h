// A hidden parent that hands the notifications it gets back to the controls they
// came from, with the same call as the main window: so a click made with
// BM_CLICK, or an owner-drawn row being drawn, travels the whole way it does for a user.
#pragma once

#include <windows.h>

#include "support/hidden_parent.h"

namespace lumbrel::test {

class RoutingParent {
public:
    RoutingParent();
    ~RoutingParent();
    RoutingParent(const RoutingParent&) = delete;
    RoutingParent& operator=(const RoutingParent&) = delete;

    HWND hwnd() const noexcept { return parent_.hwnd(); }

private:
    static LRESULT CALLBACK Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR self);

    HiddenParent parent_;
};

}  // namespace lumbrel::test

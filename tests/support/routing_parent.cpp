#include "support/routing_parent.h"

// after windows.h, which it needs
#include <commctrl.h>

#include "toolkit/control.h"

namespace lumbrel::test {

RoutingParent::RoutingParent() {
    SetWindowSubclass(parent_.hwnd(), &RoutingParent::Route, 1, reinterpret_cast<DWORD_PTR>(this));
}

RoutingParent::~RoutingParent() {
    RemoveWindowSubclass(parent_.hwnd(), &RoutingParent::Route, 1);
}

LRESULT CALLBACK RoutingParent::Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR) {
    if (const auto routed = RouteToControl(hwnd, message, wParam, lParam)) return *routed;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace lumbrel::test

#include "support/routing_parent.h"

// after windows.h, which it needs
#include <commctrl.h>

namespace lumbrel::test {

RoutingParent::RoutingParent() {
    SetWindowSubclass(parent_.hwnd(), &RoutingParent::Route, 1, reinterpret_cast<DWORD_PTR>(this));
}

RoutingParent::~RoutingParent() {
    RemoveWindowSubclass(parent_.hwnd(), &RoutingParent::Route, 1);
}

LRESULT CALLBACK RoutingParent::Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR self) {
    auto* routing = reinterpret_cast<RoutingParent*>(self);
    if (message == WM_COMMAND && routing->onCommand) {
        routing->onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    }
    if (message == WM_DRAWITEM && routing->onDrawItem &&
        routing->onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) {
        return TRUE;
    }
    if (message == WM_MEASUREITEM && routing->onMeasureItem &&
        routing->onMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) {
        return TRUE;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace lumbrel::test

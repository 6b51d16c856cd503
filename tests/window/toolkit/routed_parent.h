// A hidden parent that hands every WM_COMMAND it gets to the test, as the main
// window hands them to its controls: so a click made with BM_CLICK travels the
// whole way a user's click does.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <functional>

#include "support/hidden_parent.h"

namespace lumbrel::test {

class RoutedParent {
public:
    RoutedParent() {
        SetWindowSubclass(parent_.hwnd(), &RoutedParent::Route, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    ~RoutedParent() { RemoveWindowSubclass(parent_.hwnd(), &RoutedParent::Route, 1); }
    RoutedParent(const RoutedParent&) = delete;
    RoutedParent& operator=(const RoutedParent&) = delete;

    HWND hwnd() const noexcept { return parent_.hwnd(); }

    std::function<void(HWND source, UINT notifyCode)> onCommand;

private:
    static LRESULT CALLBACK Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR self) {
        auto* routed = reinterpret_cast<RoutedParent*>(self);
        if (message == WM_COMMAND && routed->onCommand) {
            routed->onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        }
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }

    HiddenParent parent_;
};

}  // namespace lumbrel::test

// A check box such as chkABSPath. Setting its value, by the program or by the
// user's click (which toggles it), raises onClick nested inside that call.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "toolkit/window.h"

namespace lumbrel {

class CheckBox {
public:
    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

    HWND hwnd() const noexcept { return window_.hwnd(); }
    const Window& view() const noexcept { return window_; }

    // Sets the box on or off, then raises onClick.
    void SetValue(bool checked);
    bool Value() const noexcept;

    // True when the notification came from this box (a click toggles it).
    bool OnCommand(HWND source, UINT notifyCode);

    std::function<void()> onClick;

private:
    Window window_;
};

}  // namespace lumbrel

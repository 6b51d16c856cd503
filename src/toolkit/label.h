// A label such as lblDir1. The letter after "&" in its caption is its access
// key: Alt and that letter give the focus to the next control that can take it.
// A label itself never takes the focus.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/window.h"

namespace lumbrel {

class Label {
public:
    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

    HWND hwnd() const noexcept { return window_.hwnd(); }
    const Window& view() const noexcept { return window_; }

private:
    Window window_;
};

}  // namespace lumbrel

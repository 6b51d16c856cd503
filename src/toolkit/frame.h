// A frame: a real container window that draws a group box with its caption.
// The controls inside are its children, so disabling the frame keeps input from
// all of them at once. Notifications of the children go on to the frame's
// parent, so the main window handles a control in a frame like any other.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/window.h"

namespace lumbrel {

// True when the control and every container up to its top-level window are
// enabled: a click that reaches a control inside a disabled frame (through the
// dialog manager, say) is not the user's to make.
bool AcceptsInput(HWND control) noexcept;

class Frame {
public:
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

    HWND hwnd() const noexcept { return window_.hwnd(); }
    const Window& view() const noexcept { return window_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();

    Window window_;
    HFONT font_ = nullptr;
};

}  // namespace lumbrel

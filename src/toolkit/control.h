// The base every control shares: the window it made, and the notifications a
// control gets through its parent (command, draw item, measure item). A
// control attaches itself to its window when it makes it, so a parent hands a
// notification back with RouteToControl and never asks its controls one by one.
#pragma once

#include <windows.h>

#include <optional>

#include "toolkit/window.h"

namespace lumbrel {

class Control {
public:
    Control() = default;
    // Attached by address: a control stays where it was made.
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    HWND hwnd() const noexcept { return window_.hwnd(); }
    const Window& view() const noexcept { return window_; }

    // Each returns true when the notification was this control's.
    virtual bool OnCommand(HWND source, UINT notifyCode);
    virtual bool OnDrawItem(const DRAWITEMSTRUCT& item);
    virtual bool OnMeasureItem(MEASUREITEMSTRUCT& item);

protected:
    // Takes the window just made for this control (nullptr when making it
    // failed) and attaches this object to it; true when there is a window.
    bool Attach(HWND hwnd);

    Window window_;
};

// The control object attached to a window, or nullptr.
Control* AttachedControl(HWND window) noexcept;

// Hands WM_COMMAND, WM_DRAWITEM or WM_MEASUREITEM, as the parent got it, to the
// control it came from. The result to return from the parent's procedure, or
// nothing when the message is none of these or no control object took it.
std::optional<LRESULT> RouteToControl(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace lumbrel

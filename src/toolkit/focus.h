// Keeping the keyboard alive around disabled controls. Windows takes the focus
// from a window it disables and gives it to no one: Tab and the arrows then
// reach nothing until the mouse is used. So the focus moves on first, as the
// dialog manager moves it.
#pragma once

#include <windows.h>

namespace lumbrel {

// True when the focus is on the control or on a window inside it (a button of a frame).
bool HoldsFocus(HWND control) noexcept;

// When the control holds the focus: gives it to the next control in the tab
// order that can take it and lies outside this one, else to the top-level
// window itself. Returns where the focus went; nullptr when it was elsewhere.
HWND MoveFocusOff(HWND control);

// Disables the control, the focus moved off it first.
void DisableKeepingFocus(HWND control);

}  // namespace lumbrel

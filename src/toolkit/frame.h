// A frame: a real container window that draws a group box with its caption.
// The controls inside are its children, so disabling the frame keeps input from
// all of them at once. The frame routes its children's notifications to their
// control objects and hands the rest on to its own parent, so a control in a
// frame behaves like any other.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/control.h"

namespace lumbrel {

// True when the control and every container up to its top-level window are
// enabled: a click that reaches a control inside a disabled frame (through the
// dialog manager, say) is not the user's to make.
bool AcceptsInput(HWND control) noexcept;

class Frame final : public Control {
public:
    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();

    HFONT font_ = nullptr;
};

}  // namespace lumbrel

// A command button such as cmdExec32. Always a plain push button, never the
// default one: Enter and Escape must press no button in the main window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "toolkit/control.h"

namespace lumbrel {

class CommandButton final : public Control {
public:
    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

    // True when the notification came from this button; a click raises onClick.
    bool OnCommand(HWND source, UINT notifyCode) override;

    std::function<void()> onClick;

private:
};

}  // namespace lumbrel

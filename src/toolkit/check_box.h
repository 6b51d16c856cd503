// A check box such as chkABSPath. Setting its value, by the program or by the
// user's click (which toggles it), raises onClick nested inside that call.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "toolkit/control.h"

namespace lumbrel {

class CheckBox final : public Control {
public:
    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

    // Sets the box on or off, then raises onClick.
    void SetValue(bool checked);
    bool Value() const noexcept;

    // True when the notification came from this box (a click toggles it).
    bool OnCommand(HWND source, UINT notifyCode) override;

    std::function<void()> onClick;

private:
};

}  // namespace lumbrel

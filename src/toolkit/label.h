// A label such as lblDir1. The letter after "&" in its caption is its access
// key: Alt and that letter give the focus to the next control that can take it.
// A label itself never takes the focus.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/control.h"

namespace lumbrel {

class Label final : public Control {
public:
    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

private:
};

}  // namespace lumbrel

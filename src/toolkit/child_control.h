// The one way the controls make their window: a child of the parent with the
// control ID as its menu handle (so WM_COMMAND carries it), at bounds in pixels
// relative to the parent's client area.
#pragma once

#include <windows.h>

namespace lumbrel {

// nullptr when the window could not be made. caption may be nullptr.
HWND CreateChildControl(HWND parent, const wchar_t* windowClass, const wchar_t* caption, DWORD style,
                        int controlId, const RECT& pixels);

}  // namespace lumbrel

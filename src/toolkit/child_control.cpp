#include "toolkit/child_control.h"

namespace lumbrel {

HWND CreateChildControl(HWND parent, const wchar_t* windowClass, const wchar_t* caption, DWORD style,
                        int controlId, const RECT& pixels) {
    return CreateWindowExW(0, windowClass, caption, style, pixels.left, pixels.top,
                           pixels.right - pixels.left, pixels.bottom - pixels.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace lumbrel

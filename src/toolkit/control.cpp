#include "toolkit/control.h"

namespace lumbrel {

namespace {

// The object rides on a window property rather than GWLP_USERDATA: that slot
// belongs to whoever wrote the window's procedure (the frame's own class uses
// it), and a subclasser may claim it too. A property goes with its window when
// the window is destroyed, so no stale object is ever found for a reused handle.
// An atom, registered once, so that setting the property adds no reference to a
// string atom each time.
const wchar_t* PropertyName() noexcept {
    static const ATOM atom = GlobalAddAtomW(L"Lumbrel.Control");
    return MAKEINTATOM(atom);
}

}  // namespace

Control::~Control() {
    HWND hwnd = window_.hwnd();
    if (hwnd && IsWindow(hwnd) && GetPropW(hwnd, PropertyName()) == this) RemovePropW(hwnd, PropertyName());
}

bool Control::OnCommand(HWND, UINT) {
    return false;
}

bool Control::OnDrawItem(const DRAWITEMSTRUCT&) {
    return false;
}

bool Control::OnMeasureItem(MEASUREITEMSTRUCT&) {
    return false;
}

bool Control::Attach(HWND hwnd) {
    window_ = Window(hwnd);
    if (!hwnd) return false;
    SetPropW(hwnd, PropertyName(), this);
    return true;
}

Control* AttachedControl(HWND window) noexcept {
    return window ? static_cast<Control*>(GetPropW(window, PropertyName())) : nullptr;
}

std::optional<LRESULT> RouteToControl(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            // Menus and accelerators send no window; they are the parent's own.
            HWND source = reinterpret_cast<HWND>(lParam);
            Control* control = AttachedControl(source);
            if (control && control->OnCommand(source, HIWORD(wParam))) return 0;
            return std::nullopt;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlType == ODT_MENU) return std::nullopt;
            Control* control = AttachedControl(item.hwndItem);
            if (control && control->OnDrawItem(item)) return TRUE;
            return std::nullopt;
        }
        case WM_MEASUREITEM: {
            // The only notification without the control's window: its ID names it.
            auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item.CtlType == ODT_MENU) return std::nullopt;
            Control* control = AttachedControl(GetDlgItem(parent, static_cast<int>(item.CtlID)));
            if (control && control->OnMeasureItem(item)) return TRUE;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace lumbrel

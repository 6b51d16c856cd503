// A non-owning view of a window: the thin calls that every control shares.
// Child controls are destroyed by their parent, so a view never destroys.
#pragma once

#include <windows.h>

#include <string>

namespace lumbrel {

class Window {
public:
    Window() noexcept = default;
    explicit Window(HWND hwnd) noexcept : hwnd_(hwnd) {}

    HWND hwnd() const noexcept { return hwnd_; }
    explicit operator bool() const noexcept { return hwnd_ != nullptr; }

    void Enable(bool enabled) const noexcept { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
    bool IsEnabled() const noexcept { return IsWindowEnabled(hwnd_) != FALSE; }

    std::wstring Text() const;
    void SetText(const std::wstring& text) const noexcept { SetWindowTextW(hwnd_, text.c_str()); }

    void SetFont(HFONT font) const noexcept { Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }
    HFONT Font() const noexcept { return reinterpret_cast<HFONT>(Send(WM_GETFONT)); }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept {
        return SendMessageW(hwnd_, message, wParam, lParam);
    }
    bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept {
        return PostMessageW(hwnd_, message, wParam, lParam) != FALSE;
    }

private:
    HWND hwnd_ = nullptr;
};

}  // namespace lumbrel

// frmLumbrel, the program's one window.
#pragma once

#include <windows.h>

namespace lumbrel {

inline constexpr wchar_t kMainWindowCaption[] = L"Lumbrel ﾕｰﾃｨﾘﾃｨ";

class MainWindow {
public:
    bool Create(HINSTANCE instance);
    HWND hwnd() const noexcept { return hwnd_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
};

}  // namespace lumbrel

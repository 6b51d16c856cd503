// The program's entry: create frmLumbrel and run its message loop.
#include <windows.h>

#include "window/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    lumbrel::MainWindow window;
    if (!window.Create(instance)) return 1;
    ShowWindow(window.hwnd(), showCommand);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

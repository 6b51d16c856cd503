// The program's entry: create frmLumbrel, run its load event, then its message
// loop. The unload event ends the process itself.
#include <windows.h>
// commctrl.h needs windows.h before it.
#include <commctrl.h>

#include "window/main_window.h"
#include "window/message_loop.h"
#include "toolkit/real_services.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    lumbrel::RealServices services;
    lumbrel::MainWindow window(services);
    if (!window.Create(instance)) return 1;
    // The yields of a search or a build route keys as the main loop does.
    services.SetDialogWindow(window.hwnd());
    window.Load(showCommand);
    return lumbrel::RunMessageLoop(window.hwnd());
}

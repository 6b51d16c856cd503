// The program's message loop.
#pragma once

#include <windows.h>

namespace lumbrel {

// Runs until WM_QUIT. Messages go through IsDialogMessage for dialogWindow, so
// Tab, Shift+Tab and the labels' access keys move the focus there.
int RunMessageLoop(HWND dialogWindow);

}  // namespace lumbrel

// Looking at another process's windows as a user's eye would: a control by its
// ID at any depth (controls inside frames are grandchildren), the message box
// a process shows, and a window's text. For the drivers that play Lumbrel from
// outside: the end-to-end tests and the demo's batch picture.
#pragma once

#include <windows.h>

#include <string>

namespace lumbrel::probe {

// The first window below top (at any depth) with this control ID, or null.
HWND FindControl(HWND top, int controlId);
// A visible message box (dialog class "#32770") of that process, or null.
HWND FindMessageBox(DWORD processId);
// The message box's own text (its static control).
std::wstring MessageBoxText(HWND box);
// WM_GETTEXT, which the system carries across processes.
std::wstring TextOf(HWND window);

}  // namespace lumbrel::probe

// Starts the real Lumbrel.exe and works its window from outside, by messages,
// as a user or an automation tool would: controls are found by their IDs.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/handles.h"

namespace lumbrel::test {

// The program's path as Windows sees it: the build's path on Wine's Z: drive.
std::wstring LumbrelExePath();

class LumbrelDriver {
public:
    // Starts the program with that current directory; false when it cannot.
    bool Start(const std::wstring& currentDirectory);
    ~LumbrelDriver();

    // The main window, found by class and caption; nullptr until it exists.
    HWND FindMainWindow(std::chrono::milliseconds timeout);
    HWND Control(int controlId) const;

    std::vector<std::wstring> ListEntries() const;
    std::wstring StatusText() const;
    // The text of the status bar's part (0: "Status"), read through the
    // program's own memory, as SB_GETTEXT is not carried across processes.
    std::wstring StatusPanelText(int part) const;
    bool IsChecked(int controlId) const;
    bool IsEnabled(int controlId) const;
    std::wstring ControlText(int controlId) const;
    DWORD ProcessId() const noexcept { return processId_; }

    // One entry of lstMenu, selected or deselected as a user's click would leave it.
    void SetSelected(int index, bool selected) const;
    bool IsSelected(int index) const;

    // Posts the click, so that a message box the handler shows does not block us.
    void Click(int controlId) const;
    // Posts a left button press and release inside the window, as automation
    // does: unlike BM_CLICK it goes through the button's own mouse handling.
    static void MouseClick(HWND window);
    void MouseClick(int controlId) const { MouseClick(Control(controlId)); }
    // How many message boxes of the process are showing.
    int MessageBoxCount() const;
    // The process's message box, its text and pressing its OK button.
    HWND FindMessageBox(std::chrono::milliseconds timeout) const;
    static std::wstring MessageBoxText(HWND box);
    static void PressOk(HWND box);

    void Close() const;
    // True when the process ended within the time; its exit code then in exitCode.
    bool WaitForExit(std::chrono::milliseconds timeout, DWORD& exitCode) const;

    // Polls until the condition holds or the time is up.
    static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

private:
    KernelHandle process_;
    DWORD processId_ = 0;
    HWND main_ = nullptr;
};

}  // namespace lumbrel::test

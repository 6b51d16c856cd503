// Ctrl+C and Ctrl+Break for an unattended batch, like the window's stop
// button: the first press lets no further project start and waits for the
// running build; the second also ends the running builder.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "console/text_output.h"

namespace lumbrel {

// The exit code a builder ended by the second press is given: the one Windows
// gives a program that Ctrl+C ended.
inline constexpr DWORD kEndedByCtrlCExitCode = 0xC000013A;

class ConsoleStop {
public:
    // Installs the handler for the object's lifetime; one object at a time.
    // builderName: the file name of the builder a second press ends; what
    // the handler says goes to errors.
    ConsoleStop(std::wstring builderName, TextOutput& errors);
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    bool StopRequested() const noexcept { return presses_.load() > 0; }
    // The key of the first press: "Ctrl+C" or "Ctrl+Break".
    const wchar_t* KeyName() const noexcept { return breakKey_.load() ? L"Ctrl+Break" : L"Ctrl+C"; }
    // True once a second press has ended a builder.
    bool BuilderEnded() const noexcept { return builderEnded_.load(); }

    // What the handler does for one press of CTRL_C_EVENT or CTRL_BREAK_EVENT.
    void Press(DWORD event = CTRL_C_EVENT);

    // The handler the system calls on a thread of its own; a test calls it as
    // the system would, where the system cannot raise the keys for it.
    static BOOL WINAPI Handler(DWORD event);

private:
    std::wstring builderName_;
    TextOutput& errors_;
    std::atomic<int> presses_{0};
    std::atomic<bool> builderEnded_{false};
    std::atomic<bool> breakKey_{false};
};

// Ends the running processes of that file name that this process started.
// True when one was ended.
bool EndChildProcesses(const std::wstring& exeName, DWORD exitCode);

}  // namespace lumbrel

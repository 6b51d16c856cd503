// Ctrl+C and Ctrl+Break for an unattended batch, like the window's stop
// button: the first press lets no further project start and waits for the
// running builds; the second also ends the running builders, each with
// everything it started.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "batch/stop_request.h"
#include "console/text_output.h"

namespace lumbrel {

// The exit code a builder ended by the second press is given.
inline constexpr DWORD kEndedByCtrlCExitCode = kEndedByStopExitCode;

class ConsoleStop {
public:
    // Installs the handler for the object's lifetime; one object at a time.
    // What the handler says goes to errors.
    explicit ConsoleStop(TextOutput& errors);
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    bool StopRequested() const noexcept { return presses_.load() > 0; }
    // The key of the first press: "Ctrl+C" or "Ctrl+Break".
    const wchar_t* KeyName() const noexcept { return breakKey_.load() ? L"Ctrl+Break" : L"Ctrl+C"; }
    // The batch engine's request, which the presses raise.
    StopRequest& Request() noexcept { return request_; }

    // What the handler does for one press of CTRL_C_EVENT or CTRL_BREAK_EVENT.
    void Press(DWORD event = CTRL_C_EVENT);

    // The handler the system calls on a thread of its own; a test calls it as
    // the system would, where the system cannot raise the keys for it.
    static BOOL WINAPI Handler(DWORD event);

private:
    TextOutput& errors_;
    StopRequest request_;
    std::atomic<int> presses_{0};
    std::atomic<bool> breakKey_{false};
};

}  // namespace lumbrel

// While one of these lives, Windows does not ask the user for a medium when a
// drive that is not ready (an empty floppy or CD drive, a mapping whose folder
// is gone) is looked at: the call fails at once instead, and the caller reports it.
#pragma once

#include <windows.h>

#include "toolkit/later_windows.h"

namespace lumbrel {

class FailCriticalErrors {
public:
    // Before Windows 7 there is no mode per thread: the process's mode is set
    // around the call instead, which is the same for a program whose file
    // system calls all come from one thread.
    explicit FailCriticalErrors(SetThreadErrorModeFunction setThreadMode = SystemSetThreadErrorMode()) noexcept
        : setThreadMode_(setThreadMode) {
        if (setThreadMode_) {
            setThreadMode_(SEM_FAILCRITICALERRORS, &previous_);
        } else {
            previous_ = SetErrorMode(SEM_FAILCRITICALERRORS);
            SetErrorMode(previous_ | SEM_FAILCRITICALERRORS);
        }
    }
    ~FailCriticalErrors() {
        if (setThreadMode_) {
            setThreadMode_(previous_, nullptr);
        } else {
            SetErrorMode(previous_);
        }
    }
    FailCriticalErrors(const FailCriticalErrors&) = delete;
    FailCriticalErrors& operator=(const FailCriticalErrors&) = delete;

private:
    SetThreadErrorModeFunction setThreadMode_;
    DWORD previous_ = 0;
};

}  // namespace lumbrel

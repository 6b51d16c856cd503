// While one of these lives, Windows does not ask the user for a medium when a
// drive that is not ready (an empty floppy or CD drive, a mapping whose folder
// is gone) is looked at: the call fails at once instead, and the caller reports it.
#pragma once

#include <windows.h>

namespace lumbrel {

class FailCriticalErrors {
public:
    FailCriticalErrors() noexcept { SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_); }
    ~FailCriticalErrors() { SetThreadErrorMode(previous_, nullptr); }
    FailCriticalErrors(const FailCriticalErrors&) = delete;
    FailCriticalErrors& operator=(const FailCriticalErrors&) = delete;

private:
    DWORD previous_ = 0;
};

}  // namespace lumbrel

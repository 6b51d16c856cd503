// A hidden top-level window for tests to host real controls in.
#pragma once

#include <windows.h>

namespace lumbrel::test {

class HiddenParent {
public:
    HiddenParent();
    ~HiddenParent();
    HiddenParent(const HiddenParent&) = delete;
    HiddenParent& operator=(const HiddenParent&) = delete;

    HWND hwnd() const noexcept { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// Processes every pending message of this thread (posted ones included).
void PumpMessages();

}  // namespace lumbrel::test

// The window's taskbar button, where Windows users look for a long job's
// progress: ITaskbarList3 for the progress and its error state, FlashWindowEx
// for "done while you were away". A seam of its own, so tests see the calls;
// where the system offers no taskbar list (as under Wine) nothing shows.
#pragma once

#include <windows.h>

#include <memory>

namespace lumbrel {

class Taskbar {
public:
    virtual ~Taskbar() = default;
    // done of total, shown in the error state once something failed.
    virtual void ShowProgress(HWND window, int done, int total, bool failed) = 0;
    virtual void ClearProgress(HWND window) = 0;
    // Flashes the button until the window is brought to the front.
    virtual void FlashUntilActive(HWND window) = 0;
};

class SystemTaskbar final : public Taskbar {
public:
    SystemTaskbar();
    ~SystemTaskbar() override;
    SystemTaskbar(const SystemTaskbar&) = delete;
    SystemTaskbar& operator=(const SystemTaskbar&) = delete;

    void ShowProgress(HWND window, int done, int total, bool failed) override;
    void ClearProgress(HWND window) override;
    void FlashUntilActive(HWND window) override;

private:
    struct List;
    // Made at first use: nothing is asked of COM by a program that never builds.
    List* TaskbarList();

    std::unique_ptr<List> list_;
    bool tried_ = false;
};

}  // namespace lumbrel

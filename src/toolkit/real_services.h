// The toolkit services over the real Win32 API: what the program uses.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/find_first.h"
#include "toolkit/handles.h"
#include "toolkit/services.h"
#include "toolkit/type_library.h"

namespace lumbrel {

// When the yield next looks at the queue. Under Wine every look is a round trip
// to the wineserver, dearer than reading a directory entry, while a user cannot
// tell a pause of a few milliseconds: so a walk that yields per entry pays for
// the queue once per interval, not once per entry.
class PumpThrottle {
public:
    static constexpr std::uint32_t kIntervalMs = 5;
    // True, and the interval starts again, when kIntervalMs have passed since
    // the last time it said so (always the first time).
    bool Due(std::uint32_t nowMs) noexcept {
        if (started_ && nowMs - lastMs_ < kIntervalMs) return false;
        started_ = true;
        lastMs_ = nowMs;
        return true;
    }

private:
    bool started_ = false;
    std::uint32_t lastMs_ = 0;
};

class RealServices final : public Services {
public:
    RealServices() = default;
    // The directory reads start through findFirst: a test's stand-in for an older Windows.
    explicit RealServices(FindFirstFileExFunction findFirst) noexcept : findFirst_(findFirst) {}

    std::wstring FindFirstName(const std::wstring& pattern) override;
    std::wstring FindNextName() override;
    bool ReadDirectory(const std::wstring& directory, std::vector<DirectoryEntry>& entries) override;
    bool CopyFileTo(const std::wstring& source, const std::wstring& target) override;
    bool DeleteFileAt(const std::wstring& path) override;
    int ShowMessage(const std::wstring& text, unsigned flags,
                    const std::optional<std::wstring>& title = std::nullopt) override;
    void YieldToMessageLoop() override;
    void YieldToWaitingMessages() override { PumpPendingMessages(); }
    // The yield without its look at the clock: every pending message now.
    void PumpPendingMessages();
    ScreenMeasures Screen() override;
    std::uint32_t TickCount() override;
    // COM is started on the first call's thread and ended with these services.
    std::optional<TypeLibraryIdentity> ReadTypeLibrary(const std::wstring& path) override;

    // The main window. Its messages go through IsDialogMessage, in the yield as
    // in the main loop, so keyboard navigation behaves the same in both; and it
    // owns every message box.
    void SetDialogWindow(HWND window) noexcept { dialogWindow_ = window; }

private:
    std::wstring NextAccepted(bool haveCurrent);

    FindHandle find_;
    WIN32_FIND_DATAW data_{};
    HWND dialogWindow_ = nullptr;
    PumpThrottle throttle_;
    FindFirstFileExFunction findFirst_ = &FindFirstFileExW;
    ComApartment com_;
};

// Takes one message off the queue and dispatches it; for the main loop and the yield.
void DispatchOne(const MSG& message, HWND dialogWindow);

}  // namespace lumbrel

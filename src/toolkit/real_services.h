// The toolkit services over the real Win32 API: what the program uses.
#pragma once

#include <windows.h>

#include "toolkit/handles.h"
#include "toolkit/services.h"

namespace lumbrel {

class RealServices final : public Services {
public:
    std::wstring FindFirstName(const std::wstring& pattern) override;
    std::wstring FindNextName() override;
    bool CopyFileTo(const std::wstring& source, const std::wstring& target) override;
    bool DeleteFileAt(const std::wstring& path) override;
    int ShowMessage(const std::wstring& text, unsigned flags,
                    const std::optional<std::wstring>& title = std::nullopt) override;
    void YieldToMessageLoop() override;
    ScreenMeasures Screen() override;
    std::uint32_t TickCount() override;

    // Messages for this window go through IsDialogMessage, in the yield as in
    // the main loop, so keyboard navigation behaves the same in both.
    void SetDialogWindow(HWND window) noexcept { dialogWindow_ = window; }

private:
    std::wstring NextAccepted(bool haveCurrent);

    FindHandle find_;
    WIN32_FIND_DATAW data_{};
    HWND dialogWindow_ = nullptr;
};

// Takes one message off the queue and dispatches it; for the main loop and the yield.
void DispatchOne(const MSG& message, HWND dialogWindow);

}  // namespace lumbrel

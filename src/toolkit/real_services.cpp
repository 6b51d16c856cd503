#include "toolkit/real_services.h"

namespace lumbrel {

namespace {

bool PassesDefaultFilter(const WIN32_FIND_DATAW& data) {
    constexpr DWORD rejected = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (data.dwFileAttributes & rejected) == 0;
}

}  // namespace

std::wstring RealServices::NextAccepted(bool haveCurrent) {
    while (haveCurrent) {
        if (PassesDefaultFilter(data_)) return data_.cFileName;
        haveCurrent = FindNextFileW(find_.get(), &data_) != FALSE;
    }
    find_.reset();
    return {};
}

std::wstring RealServices::FindFirstName(const std::wstring& pattern) {
    find_.reset(FindFirstFileW(pattern.c_str(), &data_));
    return NextAccepted(static_cast<bool>(find_));
}

std::wstring RealServices::FindNextName() {
    if (!find_) return {};
    return NextAccepted(FindNextFileW(find_.get(), &data_) != FALSE);
}

bool RealServices::CopyFileTo(const std::wstring& source, const std::wstring& target) {
    return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

bool RealServices::DeleteFileAt(const std::wstring& path) {
    return DeleteFileW(path.c_str()) != FALSE;
}

int RealServices::ShowMessage(const std::wstring& text, unsigned flags,
                              const std::optional<std::wstring>& title) {
    const std::wstring& caption = title ? *title : std::wstring(kApplicationTitle);
    return MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), flags);
}

void DispatchOne(const MSG& message, HWND dialogWindow) {
    if (dialogWindow && IsDialogMessageW(dialogWindow, const_cast<MSG*>(&message))) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void RealServices::YieldToMessageLoop() {
    // Asking the queue first keeps a yield with nothing pending to one cheap call,
    // so a walk over a large tree is not dominated by the pump.
    if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchOne(message, dialogWindow_);
    }
}

ScreenMeasures RealServices::Screen() {
    ScreenMeasures measures;
    HDC screen = GetDC(nullptr);
    const int dpiX = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    const int dpiY = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    measures.twipsPerPixelX = 1440 / (dpiX > 0 ? dpiX : 96);
    measures.twipsPerPixelY = 1440 / (dpiY > 0 ? dpiY : 96);
    measures.widthTwips = GetSystemMetrics(SM_CXSCREEN) * measures.twipsPerPixelX;
    measures.heightTwips = GetSystemMetrics(SM_CYSCREEN) * measures.twipsPerPixelY;
    return measures;
}

std::uint32_t RealServices::TickCount() {
    return GetTickCount();
}

}  // namespace lumbrel

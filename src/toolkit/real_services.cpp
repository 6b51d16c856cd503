#include "toolkit/real_services.h"

#include <cwchar>
#include <iterator>

#include "toolkit/find_first.h"
#include "toolkit/paths.h"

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

bool RealServices::ReadDirectory(const std::wstring& directory, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    // However long the path: a tree deeper than MAX_PATH is read like any other.
    const std::wstring pattern = LongPathForm(directory + L"*");
    WIN32_FIND_DATAW data;
    // The basic information leaves out the short alias nobody here reads, and
    // the large fetch reads the directory in big blocks: together about half
    // the cost of enumerating twice with patterns.
    FindHandle find = FindFirstBasic(pattern, data, FindExSearchNameMatch, FIND_FIRST_EX_LARGE_FETCH, findFirst_);
    if (!find) return false;
    do {
        entries.push_back({std::wstring(data.cFileName, wcsnlen(data.cFileName, std::size(data.cFileName))),
                           data.dwFileAttributes});
    } while (FindNextFileW(find.get(), &data));
    return true;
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
    // Owned by the main window, not by whichever window is active: while
    // another program is active, the box must still be modal to this one.
    return MessageBoxW(dialogWindow_, text.c_str(), caption.c_str(), flags);
}

void DispatchOne(const MSG& message, HWND dialogWindow) {
    if (dialogWindow && IsDialogMessageW(dialogWindow, const_cast<MSG*>(&message))) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void RealServices::YieldToMessageLoop() {
    if (throttle_.Due(GetTickCount())) PumpPendingMessages();
}

void RealServices::PumpPendingMessages() {
    // Asking the queue first keeps a pump with nothing pending to one call.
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
    measures.pixelsPerInchX = dpiX > 0 ? dpiX : 96;
    measures.pixelsPerInchY = dpiY > 0 ? dpiY : 96;
    measures.twipsPerPixelX = 1440 / measures.pixelsPerInchX;
    measures.twipsPerPixelY = 1440 / measures.pixelsPerInchY;
    measures.widthTwips = PixelsToTwipsAt(GetSystemMetrics(SM_CXSCREEN), measures.pixelsPerInchX);
    measures.heightTwips = PixelsToTwipsAt(GetSystemMetrics(SM_CYSCREEN), measures.pixelsPerInchY);
    return measures;
}

std::uint32_t RealServices::TickCount() {
    return GetTickCount();
}

std::optional<TypeLibraryIdentity> RealServices::ReadTypeLibrary(const std::wstring& path) {
    com_.Enter();
    return ReadTypeLibraryIdentity(path);
}

}  // namespace lumbrel

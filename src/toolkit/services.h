// The run-time services that the rest of the program asks of the toolkit:
// file-name enumeration, file copy and delete, message boxes, the yield to the
// message loop, the screen's measures, the clock and the windows of other
// processes. They are the one seam of
// the program: tests replace them to answer message boxes, act at a yield or
// set the clock, while everything else stays the real Win32 code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumbrel {

// Message box flags the program uses.
inline constexpr unsigned kMbInformation = 64;       // MB_ICONINFORMATION | MB_OK
inline constexpr unsigned kMbExclamation = 48;       // MB_ICONEXCLAMATION | MB_OK
inline constexpr unsigned kMbQuestionOkCancel = 33;  // MB_ICONQUESTION | MB_OKCANCEL
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;

// The title of every message box that names none of its own.
inline constexpr wchar_t kApplicationTitle[] = L"Lumbrel";

// One entry of a directory as its enumeration gives it.
struct DirectoryEntry {
    std::wstring name;             // its own name, never its short alias
    std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits
};

// What a type library says of itself: its LIBID, as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// in upper case, and its version.
struct TypeLibraryIdentity {
    std::wstring libid;
    unsigned major = 0;
    unsigned minor = 0;
};

// A visible top-level window of another process, as a person sees it.
struct ProcessWindow {
    std::uint32_t processId = 0;
    std::wstring className;  // "#32770" for a dialog box
    std::wstring title;
    // The texts of its static controls, then those of its buttons, each in the order of its child windows.
    std::vector<std::wstring> texts;
};

inline constexpr wchar_t kDialogClassName[] = L"#32770";

// The visible top-level windows of those processes, in the system's order
// (topmost first). Reads the windows' texts without sending them a message,
// so a process that answers none cannot hold the caller up.
std::vector<ProcessWindow> VisibleWindowsOfProcesses(const std::vector<std::uint32_t>& processIds);

struct ScreenMeasures {
    long widthTwips = 0;
    long heightTwips = 0;
    // Whole twips per pixel, as Visual Basic's Screen gives them: 15 at 96 DPI, 12 at 120.
    long twipsPerPixelX = 15;
    long twipsPerPixelY = 15;
    // The screen's pixels per inch; 0 takes the ratio of the whole twips above
    // (a screen that a test describes by them). At 168 DPI a pixel is 8.57
    // twips, which no whole number says, so conversions go by these.
    int pixelsPerInchX = 0;
    int pixelsPerInchY = 0;

    int DpiX() const noexcept { return Dpi(pixelsPerInchX, twipsPerPixelX); }
    int DpiY() const noexcept { return Dpi(pixelsPerInchY, twipsPerPixelY); }

private:
    static int Dpi(int pixelsPerInch, long twipsPerPixel) noexcept {
        if (pixelsPerInch > 0) return pixelsPerInch;
        return static_cast<int>(1440 / (twipsPerPixel > 0 ? twipsPerPixel : 15));
    }
};

// a * b / c to the nearest whole number, halves away from zero.
inline long ScaleRounded(long a, long b, long c) noexcept {
    if (c <= 0) return a;
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<long>(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

// Twips to pixels at the exact ratio, rounded once (halves away from zero).
inline long TwipsToPixelsAt(long twips, int pixelsPerInch) noexcept {
    return ScaleRounded(twips, pixelsPerInch, 1440);
}
// Pixels to twips at the exact ratio, rounded once (halves away from zero).
inline long PixelsToTwipsAt(long pixels, int pixelsPerInch) noexcept {
    return ScaleRounded(pixels, 1440, pixelsPerInch);
}

class Services {
public:
    virtual ~Services() = default;

    // File-name enumeration with one shared state for the whole program.
    // FindFirstName ends any enumeration in progress and returns the name
    // (without its directory) of the first entry matching the wildcard pattern
    // that passes the default filter: files only, no directories, no hidden
    // and no system files. FindNextName returns the next such name. Both
    // return the empty text when nothing more matches, and also when the
    // enumeration fails (drive not ready, directory gone).
    virtual std::wstring FindFirstName(const std::wstring& pattern) = 0;
    virtual std::wstring FindNextName() = 0;

    // Every entry of directory (a path ending with a backslash), "." and ".."
    // included, read with one enumeration and in the order the file system
    // gives them, into entries (emptied first). False, with no entries, when
    // the directory cannot be read (gone, no access, drive not ready). The
    // enumeration is closed when this returns.
    virtual bool ReadDirectory(const std::wstring& directory, std::vector<DirectoryEntry>& entries) = 0;

    // True when the target holds the source's content afterwards.
    virtual bool CopyFileTo(const std::wstring& source, const std::wstring& target) = 0;
    // True when the file is gone afterwards.
    virtual bool DeleteFileAt(const std::wstring& path) = 0;

    // A modal message box owned by the program's main window. Without a title it shows
    // kApplicationTitle. Returns the button pressed (kAnswerOk, kAnswerCancel).
    virtual int ShowMessage(const std::wstring& text, unsigned flags,
                            const std::optional<std::wstring>& title = std::nullopt) = 0;

    // Processes every pending window message (posted ones, input and painting
    // included) and returns. Handlers of enabled controls may run inside it.
    // The real one looks at the queue only when a few milliseconds have passed
    // since it last did, so callers may yield as often as they like.
    virtual void YieldToMessageLoop() = 0;
    // The yield for a caller that sleeps until messages arrive and has just
    // been woken by them (the wait for a builder): it always looks at the
    // queue. Skipped by the interval, the look would leave the messages there,
    // the sleep would end again at once, and the wait would spin until the
    // interval ran out.
    virtual void YieldToWaitingMessages() { YieldToMessageLoop(); }

    virtual ScreenMeasures Screen() = 0;

    // Milliseconds since the system started (GetTickCount).
    virtual std::uint32_t TickCount() = 0;

    // The type library that the file at path carries (a DLL, control or EXE) or
    // is (a .tlb), read only and registering nothing; nothing when it has none
    // or cannot be read, which is never an error.
    virtual std::optional<TypeLibraryIdentity> ReadTypeLibrary(const std::wstring& path) = 0;
    // The visible top-level windows of those processes (a builder's, to see
    // whether it stands on a box); the real ones unless a test says otherwise.
    virtual std::vector<ProcessWindow> VisibleWindowsOf(const std::vector<std::uint32_t>& processIds) {
        return VisibleWindowsOfProcesses(processIds);
    }
};

}  // namespace lumbrel

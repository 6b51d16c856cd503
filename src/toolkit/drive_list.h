// The drive list Drive1: a drop-down list of the system's logical drives, each
// shown as its lower-case letter and a colon, followed by the volume name in
// brackets when the volume has one ("c: [System]"). Setting the drive, or the
// user's choice, raises onChange at once when the drive changed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/control.h"

namespace lumbrel {

// "c: [System]" for drive C with the volume name "System"; "c:" without one.
std::wstring FormatDriveText(wchar_t letter, const std::wstring& volumeName);

class DriveList final : public Control {
public:
    // pixels gives the closed box; the drop-down part opens below it. Opens on
    // the drive of the process's current directory (without raising onChange).
    bool Create(HWND parent, int controlId, const RECT& pixels);

    // The shown text of the chosen drive, beginning with its letter and colon.
    std::wstring Drive() const;

    // Chooses the drive named by the first two characters ("D:", "d: [DATA]",
    // "D:\Work"), case aside. Fails when no such drive is listed, even after
    // reading the drives again. Raises onChange when the drive changed.
    bool SetDrive(const std::wstring& text);

    // The listed texts, in the order shown.
    std::vector<std::wstring> Drives() const;

    std::function<void()> onChange;

    // The user's choice is taken when it is final: when the list closes, or on
    // a change made with the keys while it is closed. Moving through the open
    // list with the arrow keys raises nothing until then.
    bool OnCommand(HWND source, UINT notifyCode) override;

private:
    void Fill();
    int IndexOf(wchar_t letter) const;
    wchar_t LetterAt(int index) const;
    void RaiseIfChanged();

    wchar_t reported_ = 0;  // the drive that onChange last stood for (lower case)
};

}  // namespace lumbrel

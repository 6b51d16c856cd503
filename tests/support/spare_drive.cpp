#include "support/spare_drive.h"

#include <windows.h>

#include <cwctype>

namespace lumbrel::test {

wchar_t SpareDriveLetter() {
    const DWORD used = GetLogicalDrives();
    for (wchar_t letter = L'Y'; letter >= L'M'; --letter) {
        if (!(used & (1u << (letter - L'A')))) return letter;
    }
    return 0;
}

std::wstring DriveName(wchar_t letter) {
    return std::wstring{letter, L':'};
}

SpareDrive::SpareDrive(const std::wstring& folder) {
    const wchar_t letter = SpareDriveLetter();
    if (letter && DefineDosDeviceW(0, DriveName(letter).c_str(), folder.c_str())) name_ = DriveName(letter);
}

SpareDrive::~SpareDrive() {
    if (!name_.empty()) DefineDosDeviceW(DDD_REMOVE_DEFINITION, name_.c_str(), nullptr);
}

wchar_t SpareDrive::lower() const noexcept {
    return static_cast<wchar_t>(std::towlower(letter()));
}

}  // namespace lumbrel::test

// Drive letters that tests give to folders of their own. Every test program
// that maps letters holds the ctest lock "dosdevices", so no two programs pick
// at the same time; inside a program, a letter once mapped is no longer spare.
#pragma once

#include <string>

namespace lumbrel::test {

// The highest letter from Y down to M that no drive uses now; 0 when none.
// (Z: is Wine's drive for the Unix root.)
wchar_t SpareDriveLetter();

// "Q:" for 'Q'.
std::wstring DriveName(wchar_t letter);

// A spare letter mapped to a folder (DefineDosDevice) for the object's
// lifetime. Removing the folder afterwards leaves a drive that is listed but
// not ready.
class SpareDrive {
public:
    explicit SpareDrive(const std::wstring& folder);
    ~SpareDrive();
    SpareDrive(const SpareDrive&) = delete;
    SpareDrive& operator=(const SpareDrive&) = delete;

    const std::wstring& name() const noexcept { return name_; }  // "Q:"; empty when none could be made
    wchar_t letter() const noexcept { return name_.empty() ? 0 : name_[0]; }
    wchar_t lower() const noexcept;

private:
    std::wstring name_;
};

}  // namespace lumbrel::test

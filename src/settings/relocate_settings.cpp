#include "settings/relocate_settings.h"

#include <windows.h>

#include <optional>
#include <string>

#include "settings/directory_path.h"
#include "settings/ini_value.h"
#include "toolkit/file_bytes.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

// Both names open the one file: the current directory is the Windows
// directory, and the file there is hidden, so the existence test missed it.
bool SameFile(const std::wstring& first, const std::wstring& second) {
    const auto a = IdentifyFile(first);
    return a && a == IdentifyFile(second);
}

bool SameContent(const std::wstring& first, const std::wstring& second) {
    const auto a = ReadWholeFile(first);
    const auto b = ReadWholeFile(second);
    return a && b && *a == *b;
}

}  // namespace

void RelocateSettingsFile(Services& services) {
    const std::wstring windowsDirectory = WindowsDirectory();
    // Without the Windows directory there is no target; the bare name would
    // then mean the file in the current directory, which must stay.
    if (windowsDirectory.empty()) return;
    const std::wstring target = windowsDirectory + kSettingsFileName;
    if (!services.FindFirstName(target).empty()) return;

    // The bare name is the file of the process's current directory.
    const std::wstring source = kSettingsFileName;
    if (SameFile(source, target)) return;
    if (!services.CopyFileTo(source, target)) return;
    // The copy takes the original's attributes: from a read-only original,
    // every later save into the Windows directory would fail without a word.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!SameContent(source, target)) return;
    services.DeleteFileAt(source);
}

}  // namespace lumbrel

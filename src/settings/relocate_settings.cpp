#include "settings/relocate_settings.h"

#include <windows.h>

#include <optional>
#include <string>

#include "settings/directory_path.h"
#include "settings/ini_value.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

// The whole file, or nothing when it cannot be read to its end.
std::optional<std::string> FileBytes(const std::wstring& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
        if (got == 0) return bytes;
        bytes.append(chunk, got);
    }
}

// Both names open the one file: the current directory is the Windows
// directory, and the file there is hidden, so the existence test missed it.
bool SameFile(const std::wstring& first, const std::wstring& second) {
    const auto a = IdentifyFile(first);
    return a && a == IdentifyFile(second);
}

bool SameContent(const std::wstring& first, const std::wstring& second) {
    const auto a = FileBytes(first);
    const auto b = FileBytes(second);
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
    if (!SameContent(source, target)) return;
    services.DeleteFileAt(source);
}

}  // namespace lumbrel

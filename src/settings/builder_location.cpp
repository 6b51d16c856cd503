#include "settings/builder_location.h"

#include <windows.h>

#include "settings/directory_path.h"
#include "settings/profile_string.h"
#include "toolkit/error_mode.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

constexpr wchar_t kVisualBasicIni[] = L"VB.INI";
constexpr wchar_t kVbIniSection[] = L"Visual Basic";

struct Builder {
    const wchar_t* locationKey;
    const wchar_t* fileName;
    const std::wstring& storedPath;
    std::wstring& path;
    bool& found;
};

// A builder is one plain file named exactly so: a pattern or a device (NUL,
// CON) would enable a build button whose every build then fails.
bool Exists(Services& services, const std::wstring& path) {
    if (!CanNameAPlainFile(path)) return false;
    // A builder on an empty removable drive must not stop the start-up on the
    // system's "no disk" box.
    FailCriticalErrors quiet;
    return !services.FindFirstName(path).empty();
}

// The found file by its full path, taken now against the current directory of
// the start-up: kept bare or relative, CreateProcess would look in Lumbrel's
// own folder first and could start another file of the same name.
std::wstring FullPathOf(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
}

void Locate(const Builder& builder, const std::wstring& visualBasicDirectory, Services& services) {
    const std::wstring location = ReadProfileText(kVisualBasicIni, kVbIniSection, builder.locationKey);
    if (!location.empty()) {
        builder.path = location;
        if (Exists(services, location)) {
            builder.path = FullPathOf(location);
            builder.found = true;
            return;
        }
    }
    const std::wstring inDirectory = visualBasicDirectory + builder.fileName;
    if (Exists(services, inDirectory)) {
        builder.path = FullPathOf(inDirectory);
        builder.found = true;
        return;
    }
    // An empty stored path would otherwise be tested as a pattern of its own.
    if (!builder.storedPath.empty() && Exists(services, builder.storedPath)) {
        builder.path = FullPathOf(builder.storedPath);
        builder.found = true;
    }
}

}  // namespace

BuilderLocations LocateBuilders(const ProgramSettings& settings, Services& services) {
    const std::wstring visualBasicDirectory =
        WithTrailingBackslash(ReadProfileText(kVisualBasicIni, kVbIniSection, L"vbpath"));
    BuilderLocations locations;
    Locate({L"vb32location", L"VB32.EXE", settings.sVB32location, locations.VB32Exe, locations.found32},
           visualBasicDirectory, services);
    Locate({L"vb16location", L"VB.EXE", settings.sVB16location, locations.VB16Exe, locations.found16},
           visualBasicDirectory, services);
    return locations;
}

}  // namespace lumbrel

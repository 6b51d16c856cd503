#include "settings/settings_file.h"

#include <limits>

#include "settings/ini_value.h"

namespace lumbrel {

namespace {

std::wstring ReadText(const wchar_t* section, const wchar_t* key) {
    const auto value = ReadIniValue(section, key);
    const auto* text = value ? std::get_if<std::wstring>(&*value) : nullptr;
    return text ? *text : std::wstring();
}

// A number outside 16 bits cannot be what the program wrote; wrapping it could
// turn garbage into a valid option, so it falls back to the default instead.
std::int16_t ReadSmallInteger(const wchar_t* section, const wchar_t* key) {
    const auto value = ReadIniValue(section, key);
    const auto* number = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    if (!number || *number < std::numeric_limits<std::int16_t>::min() ||
        *number > std::numeric_limits<std::int16_t>::max()) {
        return 0;
    }
    return static_cast<std::int16_t>(*number);
}

}  // namespace

void LoadSettings(ProgramSettings& settings) {
    settings.sInitialDir = ReadText(kStartDirectorySection, L"sInitialDir");
    settings.iEnableInitialDir = ReadSmallInteger(kStartDirectorySection, L"iEnableInitialDir");
    settings.iSearchOption = ReadSmallInteger(kFileListSection, L"iSearchOption");
    settings.iShowAbsolutePath = ReadSmallInteger(kFileListSection, L"iShowAbsolutePath");
    settings.sVB16location = ReadText(kVisualBasicSection, L"sVB16location");
    settings.sVB32location = ReadText(kVisualBasicSection, L"sVB32location");
}

void SaveSettings(const ProgramSettings& settings) {
    WriteIniValue(kStartDirectorySection, L"sInitialDir", settings.sInitialDir);
    WriteIniValue(kStartDirectorySection, L"iEnableInitialDir", settings.iEnableInitialDir);
    WriteIniValue(kFileListSection, L"iSearchOption", settings.iSearchOption);
    WriteIniValue(kFileListSection, L"iShowAbsolutePath", settings.iShowAbsolutePath);
}

}  // namespace lumbrel

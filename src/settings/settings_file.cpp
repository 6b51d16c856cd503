#include "settings/settings_file.h"

#include <limits>
#include <type_traits>

#include "settings/ini_value.h"
#include "settings/profile_string.h"

namespace lumbrel {

namespace {

std::wstring ReadText(const wchar_t* section, const wchar_t* key) {
    const auto value = ReadIniValue(section, key);
    const auto* text = value ? std::get_if<std::wstring>(&*value) : nullptr;
    return text ? *text : std::wstring();
}

// A number outside 16 bits cannot be what the program wrote; wrapping it could
// turn garbage into a valid option, so it falls back to the default instead.
std::int16_t ReadSmallInteger(const wchar_t* section, const wchar_t* key, std::int16_t missing) {
    const auto value = ReadIniValue(section, key, missing);
    const auto* number = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    if (!number || *number < std::numeric_limits<std::int16_t>::min() ||
        *number > std::numeric_limits<std::int16_t>::max()) {
        return 0;
    }
    return static_cast<std::int16_t>(*number);
}

}  // namespace

void LoadSettings(ProgramSettings& settings) {
    for (const SettingRow& row : kSettingRows) {
        std::visit(
            [&](auto field) {
                using Value = std::remove_reference_t<decltype(settings.*field)>;
                if constexpr (std::is_same_v<Value, std::wstring>) {
                    settings.*field = ReadText(row.section, row.key);
                } else if constexpr (std::is_same_v<Value, std::uint32_t>) {
                    settings.*field = TimeLimitFromText(ReadProfileText(kSettingsFileName, row.section, row.key));
                } else {
                    settings.*field = ReadSmallInteger(row.section, row.key, row.missing);
                }
            },
            row.field);
    }
}

void SaveSettings(const ProgramSettings& settings) {
    for (const SettingRow& row : kSettingRows) {
        if (!row.saved) continue;
        std::visit(
            [&](auto field) {
                using Value = std::remove_reference_t<decltype(settings.*field)>;
                if constexpr (std::is_same_v<Value, const std::wstring>) {
                    WriteIniValue(row.section, row.key, settings.*field);
                } else {
                    WriteIniValue(row.section, row.key, static_cast<std::int32_t>(settings.*field));
                }
            },
            row.field);
    }
}

}  // namespace lumbrel

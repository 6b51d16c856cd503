#include "settings/ini_value.h"

#include <windows.h>

#include "settings/profile_string.h"
#include "toolkit/encoding.h"

namespace lumbrel {

namespace {

enum class KeyType { kNone, kInteger, kText };

KeyType TypeOfKey(const std::wstring& key) {
    if (key.size() < 3) return KeyType::kNone;
    switch (key.front()) {
        case L'i':
        case L'l':
            return KeyType::kInteger;
        case L's':
            return KeyType::kText;
        default:
            return KeyType::kNone;
    }
}

std::wstring ValueText(const IniValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_wstring(*number);
    return std::get<std::wstring>(value);
}

}  // namespace

std::optional<IniValue> ReadIniValue(const std::wstring& section, const std::wstring& key,
                                     std::int32_t missingNumber) {
    switch (TypeOfKey(key)) {
        case KeyType::kInteger: {
            const std::string sectionBytes = ToAnsi(section);
            const std::string keyBytes = ToAnsi(key);
            const std::string fileBytes = ToAnsi(kSettingsFileName);
            const UINT number =
                GetPrivateProfileIntA(sectionBytes.c_str(), keyBytes.c_str(), missingNumber, fileBytes.c_str());
            return IniValue(static_cast<std::int32_t>(number));
        }
        case KeyType::kText:
            return IniValue(ReadProfileText(kSettingsFileName, section, key));
        case KeyType::kNone:
            break;
    }
    return std::nullopt;
}

void WriteIniValue(const std::wstring& section, const std::wstring& key, const IniValue& value) {
    if (TypeOfKey(key) == KeyType::kNone) return;
    const std::string sectionBytes = ToAnsi(section);
    const std::string keyBytes = ToAnsi(key);
    const std::string valueBytes = ToAnsi(ValueText(value));
    const std::string fileBytes = ToAnsi(kSettingsFileName);
    WritePrivateProfileStringA(sectionBytes.c_str(), keyBytes.c_str(), valueBytes.c_str(), fileBytes.c_str());
}

}  // namespace lumbrel

// Typed access to one key of the settings file "Lumbrel.INI" in the Windows
// directory. The key's first letter gives its type: "s" text, "i" and "l"
// integer (case-sensitive); a key needs at least 3 characters. A key that
// breaks the rule reads as no value and is never written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace lumbrel {

// Passed as a bare name, so the private-profile functions keep the file in the
// Windows directory.
inline constexpr wchar_t kSettingsFileName[] = L"Lumbrel.INI";

using IniValue = std::variant<std::int32_t, std::wstring>;

// No value for a key that breaks the naming rule; otherwise an integer ("i",
// "l": missingNumber when missing) or a text ("s": empty when missing, at most 255 bytes).
std::optional<IniValue> ReadIniValue(const std::wstring& section, const std::wstring& key,
                                     std::int32_t missingNumber = 0);

// Writes the value as text (an integer as its decimal digits). Failures are
// not reported: the settings of that run are simply lost.
void WriteIniValue(const std::wstring& section, const std::wstring& key, const IniValue& value);

}  // namespace lumbrel

// Moving the settings record to and from "Lumbrel.INI": read once at start-up,
// written once at shut-down.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "settings/program_settings.h"

namespace lumbrel {

// The file's sections. The Japanese names are stored in Shift-JIS, so a file
// edited by hand must use that code page for them to be found.
inline constexpr wchar_t kStartDirectorySection[] = L"起動ﾃﾞｨﾚｸﾄﾘ";
inline constexpr wchar_t kFileListSection[] = L"ﾌｧｲﾙﾘｽﾄ";
inline constexpr wchar_t kVisualBasicSection[] = L"Visual Basic";
inline constexpr wchar_t kBuildSection[] = L"ﾋﾞﾙﾄﾞ";

// One key of the file and the field of the record it belongs to. A new
// setting is a field in ProgramSettings and a row in kSettingRows.
struct SettingRow {
    const wchar_t* section;
    // Its first letter gives the type, as ReadIniValue reads it; but a
    // std::uint32_t field is a number of seconds, read by TimeLimitFromText.
    const wchar_t* key;
    std::variant<std::wstring ProgramSettings::*, std::int16_t ProgramSettings::*,
                 std::uint32_t ProgramSettings::*>
        field;
    bool saved;  // written at shut-down; a row that is not is only read
    std::int16_t missing = 0;  // what an integer key reads as when the file lacks it
};

// In the order of the file's sections and of the record.
inline const std::array<SettingRow, 13> kSettingRows = {{
    {kStartDirectorySection, L"sInitialDir", &ProgramSettings::sInitialDir, true},
    {kStartDirectorySection, L"iEnableInitialDir", &ProgramSettings::iEnableInitialDir, true},
    {kFileListSection, L"iSearchOption", &ProgramSettings::iSearchOption, true},
    {kFileListSection, L"iShowAbsolutePath", &ProgramSettings::iShowAbsolutePath, true},
    // The user edits these; the program never writes them.
    {kVisualBasicSection, L"sVB16location", &ProgramSettings::sVB16location, false},
    {kVisualBasicSection, L"sVB32location", &ProgramSettings::sVB32location, false},
    // The window's system menu switches this one.
    {kBuildSection, L"iCaptureErrors", &ProgramSettings::iCaptureErrors, true},
    // Set in the file only.
    {kBuildSection, L"iTimeoutSeconds", &ProgramSettings::iTimeoutSeconds, false},
    // The window's system menu switches these too.
    {kBuildSection, L"iBuildOrder", &ProgramSettings::iBuildOrder, true},
    {kBuildSection, L"iSkipUpToDate", &ProgramSettings::iSkipUpToDate, true},
    {kBuildSection, L"iParallelBuilds", &ProgramSettings::iParallelBuilds, true, 1},
    {kBuildSection, L"iEndOnDialog", &ProgramSettings::iEndOnDialog, true},
    {kBuildSection, L"iCheckReferences", &ProgramSettings::iCheckReferences, true, 1},
}};

// Fills every field of kSettingRows; what is missing reads as empty text or the
// row's missing value (0 unless it names another). An integer that does not fit
// in 16 bits reads as 0; a number of seconds as TimeLimitFromText reads it.
void LoadSettings(ProgramSettings& settings);

// Writes the rows marked saved: the start directory, the start-directory
// choice, the search scope, the display mode, the error-text switch, the
// build-plan settings and the end of a build that stands on a box.
void SaveSettings(const ProgramSettings& settings);

}  // namespace lumbrel

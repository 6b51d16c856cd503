// Moving the settings record to and from "Lumbrel.INI": read once at start-up,
// written once at shut-down.
#pragma once

#include "settings/program_settings.h"

namespace lumbrel {

// The file's sections. The Japanese names are stored in Shift-JIS, so a file
// edited by hand must use that code page for them to be found.
inline constexpr wchar_t kStartDirectorySection[] = L"起動ﾃﾞｨﾚｸﾄﾘ";
inline constexpr wchar_t kFileListSection[] = L"ﾌｧｲﾙﾘｽﾄ";
inline constexpr wchar_t kVisualBasicSection[] = L"Visual Basic";

// Fills all six fields; what is missing reads as empty text or 0. An integer
// that does not fit in 16 bits reads as 0.
void LoadSettings(ProgramSettings& settings);

// Writes the start directory, the start-directory choice, the search scope and
// the display mode. "Visual Basic" is never written: the user edits it.
void SaveSettings(const ProgramSettings& settings);

}  // namespace lumbrel

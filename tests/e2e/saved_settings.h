// The settings file of the Windows directory as the end-to-end tests prepare it
// for the program, and read back after the program, another process, wrote it.
#pragma once

#include <windows.h>

#include <string>

#include "settings/ini_value.h"
#include "settings/program_settings.h"
#include "settings/settings_file.h"
#include "settings/windows_dir_files.h"
#include "toolkit/encoding.h"

namespace lumbrel::test {

// The start directory off, and the file list's scope and display mode as given.
inline std::string SettingsBytes(int scope, int absolute) {
    return "[" + ToAnsi(kStartDirectorySection) + "]\r\niEnableInitialDir=0\r\n[" + ToAnsi(kFileListSection) +
           "]\r\niSearchOption=" + std::to_string(scope) +
           "\r\niShowAbsolutePath=" + std::to_string(absolute) + "\r\n";
}

inline ProgramSettings SavedSettings() {
    // The file was written by another process: drop any copy read before.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr,
                               ToAnsi(InWindowsDirectory(kSettingsFileName)).c_str());
    ProgramSettings saved;
    LoadSettings(saved);
    return saved;
}

}  // namespace lumbrel::test

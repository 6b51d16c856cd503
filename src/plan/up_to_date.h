// The up-to-date rule's look at one project's own files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "plan/project_file.h"

namespace lumbrel {

// Last-write times, each file asked once: a shared module is a source of many projects.
class FileTimes {
public:
    std::optional<FILETIME> LastWrite(const std::wstring& path);

private:
    std::unordered_map<std::wstring, std::optional<FILETIME>> known_;
};

// The output's last-write time when the output exists and is not older than the
// project file and each of its sources (and each companion that exists); nothing
// when the project must be built: no known output, a missing output or source,
// or an input newer than the output.
std::optional<FILETIME> CurrentOutputTime(const std::wstring& projectPath, const ProjectFile& file,
                                          FileTimes& times);

}  // namespace lumbrel

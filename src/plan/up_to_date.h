// The up-to-date rule's look at one project's own files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "plan/build_plan.h"
#include "plan/build_state.h"
#include "plan/project_file.h"

namespace lumbrel {

// Last-write times, each file asked once: a shared module is a source of many projects.
class FileTimes {
public:
    std::optional<FILETIME> LastWrite(const std::wstring& path);

private:
    std::unordered_map<std::wstring, std::optional<FILETIME>> known_;
};

struct OwnFilesVerdict {
    // The output's last-write time when the project's own files leave it up to date.
    std::optional<FILETIME> output;
    // Else why not: no known output, a missing output or source, or the newest input newer than the output.
    BuildReason reason;
};

// The project's own files against its output: the project file and each of
// its sources (and each companion that exists) must not be newer. A project
// file exactly as the note of its last good build has it, beside the output
// that build made, counts as unchanged whatever its time: the IDE writes it
// back after the output (AutoIncrementVer).
OwnFilesVerdict JudgeOwnFiles(const std::wstring& projectPath, const ProjectFile& file, FileTimes& times,
                              const BuildNote* note = nullptr);

}  // namespace lumbrel

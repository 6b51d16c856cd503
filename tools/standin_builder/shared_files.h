// The files the Visual Basic IDE writes during a native compile besides the
// output, as the stand-in builder plays them with StandinSharedFiles=1: one
// NAME.OBJ per item in the output folder and NAME.exp/NAME.lib beside a DLL,
// control or ActiveX EXE, each held open and shared with nobody for the whole
// build and gone at its end; and the cache NAME.oca of each control it loads,
// written when it is missing or older than the control, else read. A control
// it builds is registered for them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "plan/project_file.h"

namespace standin {

class SharedFiles {
public:
    SharedFiles() = default;
    ~SharedFiles();
    SharedFiles(const SharedFiles&) = delete;
    SharedFiles& operator=(const SharedFiles&) = delete;

    // Takes every file the build of the project at projectPath writes or
    // loads; the path of the first that another build holds, if any (the IDE
    // then fails with "Permission denied").
    std::optional<std::wstring> Take(const lumbrel::ProjectFile& project, const std::wstring& projectPath);

private:
    std::vector<HANDLE> held_;
};

// After a good build of a control: where it lies, for the builds that load
// it by its file name alone, as /MAKE registers it machine-wide.
void RegisterControl(const lumbrel::ProjectFile& project);

}  // namespace standin

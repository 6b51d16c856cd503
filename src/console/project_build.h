// Building one project as the window's batch does, with this run's options.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/services.h"

namespace lumbrel {

struct ProjectBuildOptions {
    std::wstring builderPath;
    bool capture = false;
    unsigned timeoutSeconds = 0;  // 0: none
};

struct ProjectBuildResult {
    enum class Outcome { Built, Failed, TimedOut };
    Outcome outcome = Outcome::Failed;
    std::optional<DWORD> exitCode;  // none when the builder never ran
    std::wstring capturedText;      // the builder's own error text, with capture on
};

ProjectBuildResult BuildOneProject(const ProjectBuildOptions& options, const std::wstring& fullPath,
                                   Services& services);

}  // namespace lumbrel

// One project built by one builder, with nothing of the window: the command
// line, the run and its outcome. The window's batch builds each project
// through it, and so can a program without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/services.h"

namespace lumbrel {

// The builders are started minimised (SW_MINIMIZE).
inline constexpr std::int16_t kBuilderShowState = 6;

enum class BuildOutcome { Built, Failed };

struct BuildOptions {
    // The builder's full path, as found at start-up.
    std::wstring builderPath;
};

struct ProjectBuild {
    BuildOutcome outcome = BuildOutcome::Failed;
    // The builder's exit code; nothing when no builder ran to its end.
    std::optional<std::uint32_t> exitCode;
    // From the start of the build to its end, by the services' clock.
    double seconds = 0;
};

// Builds the project at fullPath: the builder, " /MAKE " and the project's
// short path, started minimised and waited for while the window's messages
// are handled. A project without a short form fails without a builder.
ProjectBuild BuildProject(const std::wstring& fullPath, const BuildOptions& options, Services& services);

}  // namespace lumbrel

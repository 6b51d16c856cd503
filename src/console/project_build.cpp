#include "console/project_build.h"

#include "batch/batch_build.h"
#include "batch/command_line_paths.h"
#include "batch/run_and_wait.h"

namespace lumbrel {

ProjectBuildResult BuildOneProject(const ProjectBuildOptions& options, const std::wstring& fullPath,
                                   Services& services) {
    ProjectBuildResult result;
    const std::optional<std::wstring> shortPath = ShortPathOf(fullPath);
    if (!shortPath) return result;
    const std::wstring commandLine =
        QuotedIfSpaced(options.builderPath) + L" /MAKE " + QuotedIfSpaced(*shortPath);
    const bool built = RunAndWait(commandLine, kBuilderShowState, true, std::nullopt, services);
    result.outcome = built ? ProjectBuildResult::Outcome::Built : ProjectBuildResult::Outcome::Failed;
    if (built) result.exitCode = 0;
    return result;
}

}  // namespace lumbrel

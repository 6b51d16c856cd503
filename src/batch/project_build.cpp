#include "batch/project_build.h"

#include "batch/command_line_paths.h"
#include "batch/run_and_wait.h"

namespace lumbrel {

ProjectBuild BuildProject(const std::wstring& fullPath, const BuildOptions& options, Services& services) {
    ProjectBuild build;
    const std::uint32_t started = services.TickCount();
    // Without a short form there is nothing safe to hand the builder.
    if (const std::optional<std::wstring> shortPath = ShortPathOf(fullPath)) {
        const std::wstring commandLine =
            QuotedIfSpaced(options.builderPath) + L" /MAKE " + QuotedIfSpaced(*shortPath);
        RunOptions run;
        run.showWindow = kBuilderShowState;
        run.wait = true;
        // Exactly the builder that was found, whatever lies in a folder searched before it.
        run.applicationName = options.builderPath;
        const RunResult ran = RunProgram(commandLine, run, services);
        if (ran.ended) build.exitCode = ran.exitCode;
        if (ran.Succeeded()) build.outcome = BuildOutcome::Built;
    }
    build.seconds = static_cast<double>(services.TickCount() - started) / 1000.0;
    return build;
}

}  // namespace lumbrel

// /pipeline: plans the tree as /plan does, cuts it into jobs for K agents of
// N lanes, writes the CI engine's file and prints what the cut gives. Builds
// nothing. The checkout is the current directory: outputs below it travel as
// artifacts, DIRECTORY must lie in it.
#pragma once

#include <string>
#include <vector>

#include "console/batch_arguments.h"
#include "console/text_output.h"
#include "settings/program_settings.h"

namespace lumbrel {

// base: the searched directory as the search spells it; paths: the projects found.
int WritePipeline(const BatchArguments& arguments, const ProgramSettings& settings, const std::wstring& base,
                  const std::vector<std::wstring>& paths, TextOutput& out, TextOutput& errors);

// The command that writes the same file again, in one order whatever order
// the switches were given in.
std::wstring PipelineCommand(const BatchArguments& arguments);

// What every job passes before its own switches: the builder, DIRECTORY (as
// the checkout holds it), the lanes, the dependency order and the plan's switches.
std::wstring JobSwitches(const BatchArguments& arguments, const std::wstring& directory, int lanes);

// "1:02:03", "4:05": a simulated length.
std::wstring LengthText(double seconds);

}  // namespace lumbrel

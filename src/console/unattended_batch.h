// LumbrelBatch.exe's run: the projects under a directory found as the window
// finds them, built by the window's batch engine in the order and with the
// lanes asked for, one line per project and a summary, the batch record, and
// a JUnit report and a trace on request.
#pragma once

#include <string>
#include <vector>

#include "console/batch_arguments.h"
#include "console/text_output.h"
#include "toolkit/services.h"

namespace lumbrel {

inline constexpr int kExitAllBuilt = 0;
inline constexpr int kExitSomeFailed = 1;  // at least one failed or timed out
inline constexpr int kExitBadRequest = 2;  // arguments, directory, builder or no project
inline constexpr int kExitStopped = 130;   // Ctrl+C or Ctrl+Break, as shells count it

// The whole program after its own name: parse, run, the exit code.
int RunLumbrelBatch(const std::vector<std::wstring>& args, Services& services, TextOutput& out,
                    TextOutput& errors);

int RunUnattendedBatch(const BatchArguments& arguments, Services& services, TextOutput& out,
                       TextOutput& errors);

}  // namespace lumbrel

// The build plan as a reader sees it: the lines that LumbrelBatch.exe's /plan
// prints and that the batch record carries under its first line, made in one
// place so the two never drift apart.
#pragma once

#include <string>
#include <vector>

#include "plan/build_plan.h"

namespace lumbrel {

// One line per project in the order the batch takes them (BuildPlan::startOrder): its place (right-aligned to the widest,
// so the levels line up), its level, its path, its remarks and the paths of
// the projects it waits on; then a line per cycle, one per file name that
// more than one project produces and one per reference whose library cannot be read.
std::vector<std::wstring> PlanLines(const BuildPlan& plan);

// What the project's line says of it besides its place, level and path, each
// shown in parentheses: up to date; its project file unreadable and why, or
// else why the up-to-date rule builds it.
std::vector<std::wstring> PlanRemarks(const BuildPlan& plan, const PlannedProject& project);

}  // namespace lumbrel

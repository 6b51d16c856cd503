// LumbrelBatch.exe's build plan: the switches over the settings file, and the
// text "/plan" prints instead of building.
#pragma once

#include <string>

#include "console/batch_arguments.h"
#include "plan/build_plan.h"
#include "settings/program_settings.h"

namespace lumbrel {

// /order and /changed where given, else iBuildOrder and iSkipUpToDate.
PlanOptions ChosenPlanOptions(const BatchArguments& arguments, const ProgramSettings& settings);
// /jobs where given, else iParallelBuilds (out of range: 1).
int ChosenJobs(const BatchArguments& arguments, const ProgramSettings& settings);

// A line naming the order, then the plan's lines (plan/plan_lines.h).
std::wstring PlanListing(const BuildPlan& plan, const PlanOptions& options);

}  // namespace lumbrel

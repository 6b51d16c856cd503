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
// /refs where given, else iCheckReferences; only where the plan reads the project files
// (which /refs check makes it do).
bool ChosenCheckReferences(const BatchArguments& arguments, const ProgramSettings& settings,
                           const PlanOptions& planOptions);
// /jobs where given, else iParallelBuilds (out of range: 1).
int ChosenJobs(const BatchArguments& arguments, const ProgramSettings& settings);

// A line naming the order, then the plan's lines (plan/plan_lines.h).
std::wstring PlanListing(const BuildPlan& plan, const PlanOptions& options);

// The lines under the plan when references are checked: one per reference
// that what is built now does not satisfy, then one per binary-compatible
// project whose compatibility file is its own output.
std::wstring PlanChecksListing(const BuildPlan& plan, const std::vector<PlanMismatch>& mismatches);

}  // namespace lumbrel

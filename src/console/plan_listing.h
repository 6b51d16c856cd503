// LumbrelBatch.exe's build plan: the switches over the settings file, and the
// text "/plan" prints instead of building.
#pragma once

#include <string>

#include "batch/batch_options.h"
#include "console/batch_arguments.h"
#include "plan/build_plan.h"
#include "settings/program_settings.h"

namespace lumbrel {

// The switches where given, else the settings file's values: /order and
// /changed over iBuildOrder and iSkipUpToDate, /refs over iCheckReferences,
// /jobs over iParallelBuilds (out of range: 1); no builder yet.
BatchRequest ChosenRequest(const BatchArguments& arguments, const ProgramSettings& settings);

// A line naming the order, then the plan's lines (plan/plan_lines.h).
std::wstring PlanListing(const BuildPlan& plan, const PlanOptions& options);

// The lines under the plan when references are checked: one per reference
// that what is built now does not satisfy, then one per binary-compatible
// project whose compatibility file is its own output.
std::wstring PlanChecksListing(const BuildPlan& plan, const std::vector<PlanMismatch>& mismatches);

}  // namespace lumbrel

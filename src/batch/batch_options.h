// The options of one batch (its plan, its engine, its record), made alike for
// the window and for LumbrelBatch from what each was asked for.
#pragma once

#include <string>

#include "batch/batch_engine.h"
#include "batch/project_build.h"
#include "plan/build_plan.h"

namespace lumbrel {

// What a batch is asked for: the window's settings, or LumbrelBatch's
// switches over them.
struct BatchRequest {
    // The builder, its error text and its time limit; no builder for /plan.
    BuildOptions build;
    bool use32 = true;
    // iParallelBuilds, /jobs: builders at once (the 16-bit builder gets one).
    int parallelBuilds = 1;
    bool dependencyOrder = false;  // iBuildOrder, /order
    bool skipUpToDate = false;     // iSkipUpToDate, /changed
    // iCheckReferences, /refs: counts only where the plan reads the project files.
    bool checkReferences = false;
    // /refs check: the project files are read for the check whatever the rest says.
    bool readReferences = false;
    // iEndOnDialog, /dialogs: a build whose builder stands on a box is ended.
    bool endOnDialog = false;
    // Where the record and the build-state file go; empty: neither.
    std::wstring recordFolder;
};

struct BatchOptions {
    PlanOptions plan;
    EngineOptions engine;
    // The record's: the name of the order, and whether the plan goes into it
    // (only a plan that read the project files has anything to say).
    const wchar_t* orderName = nullptr;
    bool recordsPlan = false;
};

BatchOptions MakeBatchOptions(const BatchRequest& request);

}  // namespace lumbrel

#include "batch/batch_options.h"

#include "batch/batch_record.h"
#include "plan/build_state.h"

namespace lumbrel {

BatchOptions MakeBatchOptions(const BatchRequest& request) {
    BatchOptions options;
    options.plan.dependencyOrder = request.dependencyOrder;
    options.plan.skipUpToDate = request.skipUpToDate;
    options.plan.lanes = LanesFor(request.use32, request.parallelBuilds);
    options.plan.readReferences = request.readReferences;
    // The build-state file lives with the records: what either program built counts for both.
    if (!request.recordFolder.empty()) options.plan.buildStatePath = BuildStatePath(request.recordFolder);

    const bool readsFiles = ReadsProjectFiles(options.plan);
    options.engine.build = request.build;
    options.engine.lanes = options.plan.lanes;
    options.engine.dependencyOrder = request.dependencyOrder;
    // Only a plan that read the project files knows the outputs and the references to check.
    options.engine.checkOutput = readsFiles;
    options.engine.checkReferences = readsFiles && request.checkReferences;
    options.engine.buildStatePath = options.plan.buildStatePath;
    options.engine.endOnDialog = request.endOnDialog;

    options.orderName = request.dependencyOrder ? kDependencyOrderName : kListOrderName;
    options.recordsPlan = readsFiles;
    return options;
}

}  // namespace lumbrel

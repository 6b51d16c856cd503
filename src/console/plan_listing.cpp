#include "console/plan_listing.h"

#include "batch/batch_engine.h"
#include "batch/batch_record.h"
#include "plan/build_state.h"

namespace lumbrel {

namespace {

constexpr wchar_t kPathSeparator[] = L"、";

std::wstring Paths(const BuildPlan& plan, const std::vector<size_t>& positions) {
    std::wstring text;
    for (size_t position : positions) {
        if (!text.empty()) text += kPathSeparator;
        text += plan.projects[position].fullPath;
    }
    return text;
}

// The place right-aligned to the widest, so the levels line up.
std::wstring Place(size_t place, size_t count) {
    std::wstring text = std::to_wstring(place);
    const size_t width = std::to_wstring(count).size();
    if (text.size() < width) text.insert(0, width - text.size(), L' ');
    return text;
}

}  // namespace

PlanOptions ChosenPlanOptions(const BatchArguments& arguments, const ProgramSettings& settings) {
    PlanOptions options;
    options.dependencyOrder = arguments.dependencyOrder.value_or(settings.iBuildOrder != 0);
    options.skipUpToDate = arguments.skipUpToDate.value_or(settings.iSkipUpToDate != 0);
    // The window's build-state file: what either program built counts for both.
    options.buildStatePath = BuildStatePath(BatchRecordFolder());
    // /plan needs no builder: without /make16 it shows the 32-bit builder's lanes.
    options.lanes = LanesFor(arguments.use32.value_or(true), ChosenJobs(arguments, settings));
    return options;
}

int ChosenJobs(const BatchArguments& arguments, const ProgramSettings& settings) {
    return arguments.jobs.value_or(ParallelBuilds(settings));
}

std::wstring PlanListing(const BuildPlan& plan, const PlanOptions& options) {
    std::wstring text = std::wstring(L"ﾋﾞﾙﾄﾞ順: ") +
                        (options.dependencyOrder ? L"依存関係の順" : L"一覧の順") + L" (" +
                        std::to_wstring(plan.projects.size()) + L"個のVBPﾌｧｲﾙ)\n";
    for (size_t position = 0; position < plan.projects.size(); ++position) {
        const PlannedProject& project = plan.projects[position];
        text += Place(position + 1, plan.projects.size()) + L"  ﾚﾍﾞﾙ " + std::to_wstring(project.level) +
                L"  " + project.fullPath;
        if (project.upToDate) text += L"  (最新)";
        if (const std::wstring reason = BuildReasonText(plan, project); !reason.empty()) text += L"  " + reason;
        if (!project.dependencies.empty()) text += L"  依存先: " + Paths(plan, project.dependencies);
        text += L"\n";
    }
    for (const std::vector<size_t>& cycle : plan.cycles) text += L"循環参照: " + Paths(plan, cycle) + L"\n";
    for (const BuildPlan::SharedOutput& shared : plan.sharedOutputs) {
        text += L"同じ名前の出力 " + shared.fileName + L": " + Paths(plan, shared.producers) + L"\n";
    }
    return text;
}

}  // namespace lumbrel

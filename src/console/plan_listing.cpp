#include "console/plan_listing.h"

#include "batch/batch_record.h"
#include "plan/plan_lines.h"

namespace lumbrel {

BatchRequest ChosenRequest(const BatchArguments& arguments, const ProgramSettings& settings) {
    BatchRequest request;
    // /plan needs no builder: without /make16 it shows the 32-bit builder's lanes.
    request.use32 = arguments.use32.value_or(true);
    request.parallelBuilds = arguments.jobs.value_or(ParallelBuilds(settings));
    request.dependencyOrder = arguments.dependencyOrder.value_or(settings.iBuildOrder != 0);
    request.skipUpToDate = arguments.skipUpToDate.value_or(settings.iSkipUpToDate != 0);
    request.checkReferences = arguments.checkReferences.value_or(settings.iCheckReferences != 0);
    // Asked for on the command line, the check reads the project files itself
    // rather than be passed over in the one arrangement that reads none.
    request.readReferences = arguments.checkReferences.value_or(false);
    // A build server has nobody to answer a box: unless told to wait, the build ends.
    request.endOnDialog = !arguments.waitOnDialogs;
    // The window's record folder, and so its build-state file: what either
    // program built counts for both.
    request.recordFolder = BatchRecordFolder();
    return request;
}

std::wstring PlanListing(const BuildPlan& plan, const PlanOptions& options) {
    std::wstring text = std::wstring(L"ﾋﾞﾙﾄﾞ順: ") +
                        (options.dependencyOrder ? L"依存関係の順" : L"一覧の順") + L" (" +
                        std::to_wstring(plan.projects.size()) + L"個のVBPﾌｧｲﾙ)\n";
    for (const std::wstring& line : PlanLines(plan)) text += line + L"\n";
    return text;
}

std::wstring PlanChecksListing(const BuildPlan& plan, const std::vector<PlanMismatch>& mismatches) {
    std::wstring text;
    for (const PlanMismatch& found : mismatches) {
        text += L"参照が一致しません: " + plan.projects[found.position].fullPath + L"  " + MismatchText(found.mismatch) +
                L"\n";
    }
    for (const PlannedProject& project : plan.projects) {
        // Building over the reference point loses it: Microsoft advises a separate copy.
        if (project.compatibleWithOwnOutput) {
            text += L"互換ﾌｧｲﾙが自分の出力です: " + project.fullPath + L"  CompatibleEXE32 = " +
                    project.outputPath + L" (別の場所に置いた参照用のｺﾋﾟｰを指定してください)\n";
        }
    }
    return text;
}

}  // namespace lumbrel

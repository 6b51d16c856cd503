#include "batch/batch_build.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "batch/batch_record.h"
#include "toolkit/focus.h"

namespace lumbrel {

namespace {

const wchar_t* OutcomeSuffix(BuildOutcome outcome) {
    switch (outcome) {
        case BuildOutcome::Built:
            return kBuildSucceededSuffix;
        case BuildOutcome::TimedOut:
            return kBuildTimedOutSuffix;
        case BuildOutcome::Failed:
            break;
    }
    return kBuildFailedSuffix;
}

}  // namespace

BatchBuild::BatchBuild(BatchControls controls, Services& services, DisableLocks& locks,
                       const ProjectCatalogue& catalogue, Taskbar& taskbar)
    : controls_(controls), services_(services), locks_(locks), catalogue_(catalogue), taskbar_(taskbar) {}

std::wstring BatchBuild::PathAt(int index) const {
    const std::vector<std::wstring>& paths = catalogue_.ProjectPaths();
    return index >= 0 && static_cast<size_t>(index) < paths.size() ? paths[static_cast<size_t>(index)] : L"";
}

void BatchBuild::MakeSelectedProjects(bool use32, const BatchSetup& setup) {
    // From the first question on: a click that reaches a build button while a
    // box of this batch is open (automation posts them; the disabled owner
    // stops only the mouse) or while it runs (one queued before the buttons
    // went off) does nothing. A batch inside a batch would ask again, clear
    // StopRequested and re-enable the controls under the running one.
    if (running_) return;
    const FlagDuringRun running(running_);

    BuildOptions options;
    options.builderPath = use32 ? setup.vb32Exe : setup.vb16Exe;
    options.captureErrors = setup.captureErrors;
    options.timeLimitSeconds = setup.timeLimitSeconds;
    const int selected = controls_.list.SelectedCount();
    if (selected == 0) {
        services_.ShowMessage(kNoProjectSelectedMessage, kMbExclamation);
        return;
    }
    if (services_.ShowMessage(use32 ? kConfirm32Message : kConfirm16Message, kMbQuestionOkCancel) ==
        kAnswerCancel) {
        return;
    }

    // Taken once: whatever the user selects during the batch, these are built.
    const std::vector<int> indices = controls_.list.GetSelItems();
    const int total = static_cast<int>(indices.size());
    std::optional<BatchRecord> record;
    if (!setup.recordFolder.empty())
        record.emplace(setup.recordFolder, LocalNow(), options, indices.size());
    HWND window = GetAncestor(controls_.list.hwnd(), GA_ROOT);
    taskbar_.ShowProgress(window, 0, total, false);

    {
        // Through the locks, so a search that runs around this batch (it was
        // started at one of the search's yields) keeps its controls disabled,
        // and a build button that the start-up disabled stays so. The other
        // build button too: a batch inside a batch would clear StopRequested
        // and re-enable the controls under the running one.
        const Window& own = use32 ? controls_.exec32 : controls_.exec16;
        const Window& other = use32 ? controls_.exec16 : controls_.exec32;
        const DisabledDuringRun disabled(
            locks_, {controls_.driveList.hwnd(), controls_.directoryList.hwnd(), controls_.selectAll.hwnd(),
                     controls_.releaseAll.hwnd(), controls_.scopeFrame.hwnd(), own.hwnd(), other.hwnd()});
        StopRequested = false;
        controls_.stop.Enable(true);

        int done = 0;
        bool anyFailed = false;
        for (; done < total; ++done) {
            // Nothing yields between the start and the first test, so the first project always starts.
            if (StopRequested) break;
            const int index = indices[static_cast<size_t>(done)];
            const std::wstring fullPath = PathAt(index);
            controls_.status.SetStatusText(fullPath + kBuildingSuffix);
            const ProjectBuild build = BuildProject(fullPath, options, services_);
            if (build.outcome == BuildOutcome::Built) controls_.list.Select(index, false);
            controls_.status.SetStatusText(fullPath + OutcomeSuffix(build.outcome));
            if (record) record->AddProject(LocalNow(), fullPath, build);
            anyFailed = anyFailed || build.outcome != BuildOutcome::Built;
            taskbar_.ShowProgress(window, done + 1, total, anyFailed);
        }
        if (record) {
            for (int rest = done; rest < total; ++rest)
                record->AddNotRun(PathAt(indices[static_cast<size_t>(rest)]));
            record->Finish(LocalNow(), done < total);
        }
        lastRecordFailed_ = record && record->Failed();
    }
    controls_.stop.SetText(kStopCaption);
    // cmdStop may have the focus (clicked to stop the batch); it must not take it away with it.
    DisableKeepingFocus(controls_.stop.hwnd());
    taskbar_.ClearProgress(window);
    if (GetForegroundWindow() != window) taskbar_.FlashUntilActive(window);
}

void BatchBuild::OnStopClick() {
    StopRequested = true;
    controls_.stop.SetText(kStoppingCaption);
}

}  // namespace lumbrel

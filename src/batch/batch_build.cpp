#include "batch/batch_build.h"

#include <windows.h>

#include <vector>

namespace lumbrel {

BatchBuild::BatchBuild(BatchControls controls, Services& services, DisableLocks& locks,
                       const ProjectCatalogue& catalogue)
    : controls_(controls), services_(services), locks_(locks), catalogue_(catalogue) {}

void BatchBuild::MakeSelectedProjects(bool use32, const BatchSetup& setup) {
    // From the first question on: a click that reaches a build button while a
    // box of this batch is open (automation posts them; the disabled owner
    // stops only the mouse) or while it runs (one queued before the buttons
    // went off) does nothing. A batch inside a batch would ask again, clear
    // StopRequested and re-enable the controls under the running one.
    if (running_) return;
    const FlagDuringRun running(running_);

    const BuildOptions options{use32 ? setup.vb32Exe : setup.vb16Exe};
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

        for (const int index : indices) {
            // Nothing yields between the start and the first test, so the first project always starts.
            if (StopRequested) break;
            const std::vector<std::wstring>& paths = catalogue_.ProjectPaths();
            const std::wstring fullPath = index >= 0 && static_cast<size_t>(index) < paths.size()
                                              ? paths[static_cast<size_t>(index)]
                                              : L"";
            controls_.status.SetStatusText(fullPath + kBuildingSuffix);
            const bool built = BuildProject(fullPath, options, services_).outcome == BuildOutcome::Built;
            if (built) controls_.list.Select(index, false);
            controls_.status.SetStatusText(fullPath + (built ? kBuildSucceededSuffix : kBuildFailedSuffix));
        }
    }
    controls_.stop.SetText(kStopCaption);
    controls_.stop.Enable(false);
}

void BatchBuild::OnStopClick() {
    StopRequested = true;
    controls_.stop.SetText(kStoppingCaption);
}

}  // namespace lumbrel

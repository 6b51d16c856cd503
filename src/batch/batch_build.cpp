#include "batch/batch_build.h"

#include <windows.h>

#include <vector>

#include "batch/command_line_paths.h"
#include "batch/run_and_wait.h"

namespace lumbrel {

BatchBuild::BatchBuild(BatchControls controls, Services& services, DisableLocks& locks,
                       const ProjectCatalogue& catalogue, const std::wstring& vb32Exe,
                       const std::wstring& vb16Exe)
    : controls_(controls),
      services_(services),
      locks_(locks),
      catalogue_(catalogue),
      vb32Exe_(vb32Exe),
      vb16Exe_(vb16Exe) {}

void BatchBuild::MakeSelectedProjects(bool use32) {
    // The other build button is held disabled while a batch runs, so only a
    // click already queued can get here; a batch inside a batch would clear
    // StopRequested and re-enable the controls under the running one.
    if (running_) return;

    const std::wstring commandPrefix = QuotedIfSpaced(use32 ? vb32Exe_ : vb16Exe_) + L" /MAKE ";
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

    const FlagDuringRun running(running_);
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
            const std::wstring fullPath =
                index >= 0 && static_cast<size_t>(index) < paths.size() ? paths[static_cast<size_t>(index)] : L"";
            const bool built = BuildProject(commandPrefix, fullPath);
            if (built) controls_.list.Select(index, false);
            controls_.status.SetStatusText(fullPath + (built ? kBuildSucceededSuffix : kBuildFailedSuffix));
        }
    }
    controls_.stop.SetText(kStopCaption);
    controls_.stop.Enable(false);
}

bool BatchBuild::BuildProject(const std::wstring& commandPrefix, const std::wstring& fullPath) {
    const std::optional<std::wstring> shortPath = ShortPathOf(fullPath);
    controls_.status.SetStatusText(fullPath + kBuildingSuffix);
    // Without a short form there is nothing safe to hand the builder.
    if (!shortPath) return false;
    return RunAndWait(commandPrefix + QuotedIfSpaced(*shortPath), kBuilderShowState, true, std::nullopt,
                      services_);
}

void BatchBuild::OnStopClick() {
    StopRequested = true;
    controls_.stop.SetText(kStoppingCaption);
}

}  // namespace lumbrel

#include "window/batch_build.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "batch/batch_options.h"
#include "batch/record_listener.h"
#include "toolkit/focus.h"

namespace lumbrel {

std::wstring ProgressText(const BatchProgress& progress) {
    std::wstring text = std::wstring(kProgressRunningWord) + L" " + std::to_wstring(progress.running) +
                        L"  " + kProgressDoneWord + L" " + std::to_wstring(progress.done) + L"/" +
                        std::to_wstring(progress.total);
    // From the first failure on, so that it stays in sight when later
    // status texts have written over its own.
    if (progress.failed > 0)
        text += std::wstring(L"  ") + kProgressFailedWord + L" " + std::to_wstring(progress.failed);
    return text;
}

// What the window shows of a batch: the status line, the selection, the
// taskbar button, and the record underneath.
class BatchBuild::Listener final : public RecordListener {
public:
    Listener(BatchBuild& batch, const std::vector<BatchProject>& projects, BatchRecord* record, HWND window)
        : RecordListener(projects, record), batch_(batch), window_(window) {}

    void OnStarted(size_t project) override {
        RecordListener::OnStarted(project);
        batch_.controls_.status.SetStatusText(PathOf(project) + kBuildingSuffix);
    }
    // What built, or was left alone as up to date, is deselected; the rest
    // stays selected for another try.
    void OnEnded(size_t project, const ProjectEnd& end) override {
        const EndColumn column = RowOf(end.kind).column;
        if (column == EndColumn::Built || column == EndColumn::UpToDate) Deselect(project);
        if (const std::optional<std::wstring> status = StatusTextOf(PathOf(project), end))
            batch_.controls_.status.SetStatusText(*status);
        RecordListener::OnEnded(project, end);
        anyFailed_ = anyFailed_ || column == EndColumn::Failed || column == EndColumn::TimedOut ||
                     column == EndColumn::NotBuilt;
    }
    void OnProgress(const BatchProgress& progress) override {
        if (batch_.onProgressText) batch_.onProgressText(ProgressText(progress));
        // The button shows what is done; a start changes nothing there.
        if (progress.done == shownDone_) return;
        shownDone_ = progress.done;
        batch_.taskbar_.ShowProgress(window_, static_cast<int>(progress.done),
                                     static_cast<int>(progress.total), anyFailed_);
    }

private:
    void Deselect(size_t project) {
        batch_.controls_.list.Select(static_cast<int>(ProjectAt(project).listIndex), false);
    }

    BatchBuild& batch_;
    HWND window_;
    bool anyFailed_ = false;
    size_t shownDone_ = 0;
};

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

    BatchRequest request;
    request.build.builderPath = use32 ? setup.vb32Exe : setup.vb16Exe;
    request.build.captureErrors = setup.captureErrors;
    request.build.timeLimitSeconds = setup.timeLimitSeconds;
    request.use32 = use32;
    request.parallelBuilds = setup.parallelBuilds;
    request.dependencyOrder = setup.plan.dependencyOrder;
    request.skipUpToDate = setup.plan.skipUpToDate;
    request.checkReferences = setup.checkReferences;
    request.endOnDialog = setup.endOnDialog;
    request.recordFolder = setup.recordFolder;
    BatchOptions options = MakeBatchOptions(request);
    options.plan.services = &services_;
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
    std::vector<std::wstring> paths;
    std::vector<size_t> listIndices;
    for (int index : indices) {
        paths.push_back(PathAt(index));
        listIndices.push_back(static_cast<size_t>(index));
    }
    HWND window = GetAncestor(controls_.list.hwnd(), GA_ROOT);

    BatchEnd end = BatchEnd::Completed;
    {
        // Through the locks, so a search that runs around this batch (it was
        // started at one of the search's yields) keeps its controls disabled,
        // and a build button that the start-up disabled stays so. The other
        // build button too: a batch inside a batch would clear StopRequested
        // and re-enable the controls under the running one. From before the
        // plan, which lets the window's messages through while it reads: the
        // list must keep the entries the batch was given.
        const Window& own = use32 ? controls_.exec32 : controls_.exec16;
        const Window& other = use32 ? controls_.exec16 : controls_.exec32;
        const DisabledDuringRun disabled(
            locks_, {controls_.driveList.hwnd(), controls_.directoryList.hwnd(), controls_.selectAll.hwnd(),
                     controls_.releaseAll.hwnd(), controls_.scopeFrame.hwnd(), own.hwnd(), other.hwnd()});
        StopRequested.Clear();
        controls_.stop.Enable(true);

        const BuildPlan plan = MakeBuildPlan(paths, options.plan);
        const std::vector<BatchProject> projects = BatchProjectsOf(plan, listIndices);
        std::optional<BatchRecord> record;
        if (!setup.recordFolder.empty()) {
            record.emplace(setup.recordFolder, LocalNow(), options.engine.build, indices.size(), options.orderName);
            if (options.recordsPlan) record->AddPlan(plan);
        }
        taskbar_.ShowProgress(window, 0, total, false);

        Listener listener(*this, projects, record ? &*record : nullptr, window);
        // The selection may come from several folders: the page names the one they have in common.
        listener.DescribeBatch(TimelineSetupOf({}, options.engine));
        BatchEngine engine(projects, options.engine, services_, StopRequested, listener);
        engine_ = &engine;
        record_ = record ? &*record : nullptr;
        listener_ = &listener;
        end = engine.Run();
        engine_ = nullptr;
        record_ = nullptr;
        listener_ = nullptr;
        // Abandoned: the window's end has written the record's end already.
        if (record && end != BatchEnd::Abandoned) {
            if (end == BatchEnd::Quit) {
                record->FinishWindowClosed(LocalNow(), engine.Totals());
            } else {
                record->Finish(LocalNow(), engine.Totals(), end == BatchEnd::Stopped);
            }
            listener.FinishTimeline();
        }
        lastRecordFailed_ = record && record->Failed();
    }
    // What is still selected is what needs a look (a failure, what was not
    // built); on a long list it may lie far below the rows in sight.
    if (end != BatchEnd::Abandoned && end != BatchEnd::Quit) {
        if (const std::vector<int> left = controls_.list.GetSelItems(); !left.empty())
            controls_.list.ScrollIntoView(left.front());
    }
    controls_.stop.SetText(kStopCaption);
    // cmdStop may have the focus (clicked to stop the batch); it must not take it away with it.
    DisableKeepingFocus(controls_.stop.hwnd());
    taskbar_.ClearProgress(window);
    if (GetForegroundWindow() != window) taskbar_.FlashUntilActive(window);
    // A WM_QUIT is an end of the program like a close: it is saved as at shut-down.
    if (end == BatchEnd::Quit && onQuit) onQuit();
}

void BatchBuild::OnWindowClosed() {
    if (!engine_) return;
    engine_->Abandon();
    if (record_) record_->FinishWindowClosed(LocalNow(), engine_->Totals());
    if (listener_) listener_->FinishTimeline();
    engine_ = nullptr;
    record_ = nullptr;
    listener_ = nullptr;
}

void BatchBuild::OnStopClick() {
    StopRequested.Request();
    controls_.stop.SetText(kStoppingCaption);
}

}  // namespace lumbrel

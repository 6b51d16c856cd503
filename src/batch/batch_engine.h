// The one batch engine of both programs: builds the projects of a batch in
// their order, up to a number of builders at once, each only once every
// project it depends on in this batch has built (or was left alone as up to
// date), the members of a cycle one at a time; waits for all running builders
// and the window's messages in one wait; applies each build's own time limit;
// and honours the stop request between any two projects.
// What happens goes to a listener: the window's writes the status line, the
// console's its lines; both the record.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_build_notes.h"
#include "batch/build_deadline.h"
#include "batch/builder_process.h"
#include "batch/dialog_watch.h"
#include "batch/project_build.h"
#include "batch/project_end.h"
#include "plan/sharing_rule.h"
#include "batch/stop_request.h"
#include "plan/build_plan.h"
#include "plan/build_state.h"
#include "plan/reference_check.h"
#include "toolkit/batch_limits.h"
#include "toolkit/services.h"

namespace lumbrel {

// The lanes a batch gets: the request within 1 to kMaxParallelBuilds (else 1), and
// always one for the 16-bit builder, whose IDEs share one virtual machine and
// are not safe side by side.
int LanesFor(bool use32, int requested);

// A project another job builds (/only) whose output a project of the batch
// refers to by type library.
struct ProducerInOtherJob {
    size_t number = 0;
    std::wstring output;
    std::wstring fullPath;
};

// One project of a batch, in the batch's order.
struct BatchProject {
    std::wstring fullPath;
    // Where the caller keeps it (its list entry, its place in the search).
    size_t listIndex = 0;
    // Positions in the batch of the projects it waits on. In the dependency
    // order each comes before it; in the list's order one may come after it.
    std::vector<size_t> dependencies;
    // Which of the plan's cycles it is a member of, if any.
    std::optional<size_t> cycle;
    // Left alone: its output is newer than everything it is made from.
    bool upToDate = false;
    // What it produces; empty when that is not known.
    std::wstring outputPath;
    // The files its build writes that another project's build writes too, as
    // the plan numbers them (PlannedProject::sharedWrites), and each one's full
    // path, in the same order (BuildPlan::sharedFiles).
    std::vector<std::uint32_t> sharedWrites;
    std::vector<std::wstring> sharedFiles;
    // Positions in the batch of the controls it loads.
    std::vector<size_t> controlsLoaded;
    // The controls it loads that are no project of the batch, as the plan
    // numbers them (PlannedProject::outsideControls), and each one's file in
    // the same order (BuildPlan::outsideControls): empty where it was not found.
    std::vector<size_t> outsideControls;
    std::vector<std::wstring> outsideControlFiles;
    // Its references to type libraries that projects it waits on produce. A
    // producer that another job builds (/only) is numbered past the batch's
    // projects: at the batch's size plus its number in producersInOtherJobs.
    std::vector<CheckedReference> libraryReferences;
    // The longest chain of projects that wait on it (PlannedProject::chain).
    int chain = 0;
    // What it uses of projects another job builds (/only): outputs that must be there.
    std::vector<std::wstring> outputsFromOtherJobs;
    // The producers of its library references that another job builds, each
    // by its number among all the batch's such producers: what their outputs
    // carry is checked as for a producer of the batch.
    std::vector<ProducerInOtherJob> producersInOtherJobs;
    // /register: an output of another job it refers to that could not be
    // registered here, and the system's reason; empty when none.
    std::wstring unregisteredOutput;
    std::wstring registrationError;
};

// The plan's projects for the engine, in the plan's order; each one's
// listIndex is the caller's own number for the plan's list position (the
// window's list entry, the console's place in the search).
std::vector<BatchProject> BatchProjectsOf(const BuildPlan& plan, const std::vector<size_t>& listIndices);

struct EngineOptions {
    BuildOptions build;
    int lanes = 1;
    // iBuildOrder: of the projects ready to start, the head of the longest
    // chain goes first (with more than one lane); else the batch's order.
    bool dependencyOrder = false;
    // A build that says it built but leaves its output older than its start failed.
    bool checkOutput = false;
    // Where each good build of a project with a known output is noted (build_state.h); empty: nowhere.
    std::wstring buildStatePath;
    // A builder that stands on a dialog box, using no processor time, is
    // waiting for a person: its build is ended and failed with the box's texts.
    bool endOnDialog = false;
    // A project whose references name a type library other than the one its
    // dependencies' outputs carry is not built (iCheckReferences, /refs).
    bool checkReferences = false;
};

// The exit code a builder ended for its box is terminated with.
inline constexpr std::uint32_t kEndedOnDialogExitCode = 1;

struct BatchProgress {
    size_t running = 0;
    // Built, failed, timed out, up to date or not built for a dependency.
    size_t done = 0;
    size_t total = 0;
    // Of those done, the ones that failed or timed out.
    size_t failed = 0;
};

// What the engine tells as it happens; each by the project's position in the batch.
// Why a build starts when it does and not earlier: the last thing that held it back.
struct StartHold {
    enum class Kind {
        None,        // ready at the batch's start, with a lane free
        Dependency,  // by: the project it waits on that ended last (for a cycle's member, the one before it)
        Builder,     // by: the build whose end freed the lane it takes
        SharedFile,  // by: the running build that writes a file it writes too; file: that file's full path
    };
    Kind kind = Kind::None;
    size_t by = 0;
    std::wstring file = {};
    bool operator==(const StartHold&) const = default;
};

class BatchListener {
public:
    virtual ~BatchListener() = default;
    // Right before OnStarted: why it starts now.
    virtual void OnHeld(size_t /*project*/, const StartHold& /*hold*/) {}
    // Right before its builder is started.
    virtual void OnStarted(size_t project) = 0;
    // Once for every project, however it ended: built, failed, decided
    // without a builder, not run, or still running when the window ended.
    virtual void OnEnded(size_t project, const ProjectEnd& end) = 0;
    virtual void OnProgress(const BatchProgress&) {}
    // A second stop ended that many running builders.
    virtual void OnBuildersEnded(size_t) {}
    // The build-state file's lock was not taken: the batch notes no more
    // builds there. text: what to say of it (BuildNotesGivenUpText).
    virtual void OnBuildNotesGivenUp(const std::wstring&) {}
};

enum class BatchEnd {
    Completed,  // every project reached its end
    Stopped,    // a stop left projects not run
    Abandoned,  // Abandon was called inside the wait (the window closed)
    Quit,       // a WM_QUIT arrived during the wait; handled as Abandon
};

class BatchEngine {
public:
    // Without a launcher, the real builders of options.build.
    BatchEngine(std::vector<BatchProject> projects, EngineOptions options, Services& services,
                StopRequest& stop, BatchListener& listener, BuildLauncher* launcher = nullptr);
    ~BatchEngine();
    BatchEngine(const BatchEngine&) = delete;
    BatchEngine& operator=(const BatchEngine&) = delete;

    // The whole batch. The first project starts before anything yields; from
    // there on, between any two projects, the window's messages are let
    // through and a stop is heard.
    BatchEnd Run();

    // For a handler that runs inside the wait and ends the program: the
    // running projects are told as interrupted and the rest as not run, their
    // builders are left alone, and Run returns without a further word.
    void Abandon();

    // The ends told so far, by kind.
    const BatchTotals& Totals() const noexcept { return totals_; }

private:
    enum class State { Waiting, Running, Built, Failed, TimedOut, UpToDate, NotBuilt, NotRun, Interrupted };
    struct Running {
        size_t project;
        std::unique_ptr<LaunchedBuild> build;
        Deadline deadline;
        FILETIME startedAt;
        bool idle = false;
    };
    enum class Ending { ByItself, TimeLimit, Dialog };

    void Schedule();
    // Whether the project, ready by its dependencies and needing a builder,
    // may take its turn beside the builds that run now (sharing_rule.h); when
    // not, what holds it back is noted for its start, and it reserves what it writes.
    bool MayStartBesideRunning(size_t project);
    bool LaneFree() const;
    // Whether a project that needs a builder may start now: a lane is free
    // and the sharing rule lets it.
    bool MayTakeItsTurn(size_t project);
    // Whether the project has ended, or never will run.
    bool HasEnded(size_t project) const;
    // Tells the sharing rule whether the control's cache is written now.
    void LookAtCache(size_t control);
    // A build's end: gives back what it held and frees its lane.
    void Release(size_t project);
    // What last held back a project that starts now.
    StartHold HoldOf(size_t project) const;
    void NoteHeld(size_t project, const SharingConflict& conflict);
    // The checks that end a project without a builder, in the order they are
    // asked, for a project whose turn has come: a dependency not built, up to
    // date, an output path that is a folder, a read-only output, references
    // that do not match what was built.
    // The first that applies says how it ended; none: it needs a builder.
    std::optional<ProjectEnd> EndBeforeStart(size_t project);
    std::optional<ProjectEnd> DependencyNotBuilt(size_t project);
    std::optional<ProjectEnd> LeftUpToDate(size_t project);
    // A folder in the output's place, or a read-only output.
    std::optional<ProjectEnd> OutputNotWritable(size_t project);
    std::optional<ProjectEnd> ReferencesNotMatching(size_t project);
    // What it uses of another job is not there (/only), or could not be registered here (/register).
    std::optional<ProjectEnd> ArtifactMissing(size_t project);
    std::optional<ProjectEnd> RegistrationFailed(size_t project);
    // Between two projects: lets the window's messages through. False when
    // the batch is to end now (the window closed, a WM_QUIT).
    bool YieldBetweenProjects();
    // Every end goes through here: the project's state, the totals, the
    // listener, and the progress.
    void Finish(size_t project, ProjectEnd end);
    void Start(size_t project);
    // Ends the running build at index: it ended by itself, or was ended for its
    // time limit or its box, with what its windows said then.
    void Settle(size_t runningIndex, Ending ending, std::wstring windowText = {});
    // How a build that ran ended: what its builder came to, and with the
    // output check, whether it wrote its output.
    ProjectEnd EndOfBuild(const Running& ended, Ending ending, std::wstring windowText);
    // The build-state file's note of a build that has ended, right as the
    // builder left its output.
    void NoteBuildState(size_t project, const ProjectEnd& end, const FILETIME& startedAt);
    // Notes that the project's last build did not succeed (a build-state note).
    void NoteLastFailed(size_t project);
    // Ends the builds that the dialog watch finds standing on a box.
    void EndBuildsOnDialogs();
    bool AnyIdle() const;
    // Its references that what its dependencies built does not satisfy; none with the check off.
    std::vector<ReferenceMismatch> ReferenceMismatches(size_t project);
    void SettleEnded();
    void EndRunning();
    std::optional<size_t> UnbuiltDependency(size_t project) const;
    // A dependency that failed, timed out or was not built: one that will never build.
    std::optional<size_t> FailedDependency(size_t project) const;
    // After a stop: what waits on a failure is not built, the rest not run.
    bool TellNotRun();
    bool DependenciesSettled(size_t project) const;
    void ReportProgress();
    // The notes due now, or all of them at the end; a lock given up is told.
    void WriteBuildNotes(bool end);
    DWORD SleepMs();

    std::vector<BatchProject> projects_;
    EngineOptions options_;
    Services& services_;
    StopRequest& stop_;
    BatchListener& listener_;
    std::unique_ptr<BuildLauncher> ownLauncher_;
    std::optional<BatchBuildNotes> buildState_;
    BuildLauncher& launcher_;
    std::optional<std::uint32_t> limitMs_;
    // The order in which ready projects are taken.
    std::vector<size_t> order_;
    std::vector<State> states_;
    std::vector<Running> running_;
    SharingRule sharing_;
    DialogWatch dialogs_;
    // Per project: what last kept it from starting once it was ready, if anything did.
    std::vector<std::optional<StartHold>> held_;
    // Per project: whether another project of the batch loads it as a control.
    std::vector<bool> loadedAsControl_;
    // Per control by the sharing rule's number (a project's position, then
    // the controls outside the batch): its file, empty where it is not known.
    std::vector<std::wstring> controlFiles_;
    // Per project: found to need a builder while every lane was taken, so not
    // asked again until a lane is free.
    std::vector<bool> needsBuilder_;
    // Per project: its place among the ends so far (0: not ended), so that the
    // dependency that ended last is known.
    std::vector<size_t> endedAs_;
    size_t ends_ = 0;
    // The builds that ended since the wait, in order: each frees a lane for one start.
    std::deque<size_t> freed_;
    std::optional<size_t> lastFreed_;
    // Per producer of a library reference (a project's position, then the
    // producers another job builds): its output and project file.
    std::vector<std::wstring> producerOutputs_;
    std::vector<std::wstring> producerFiles_;
    // Per producer, by the same numbers: its output's type library once read.
    OutputLibraries libraries_;
    BatchTotals totals_;
    bool abandoned_ = false;
    bool quit_ = false;
    bool endedRunning_ = false;
};

}  // namespace lumbrel

// Where a batch spent its time: when each build started and ended and in
// which lane, and when each project that needed no builder was decided. Kept
// beside the record as it happens, and drawn at the end as a trace for the
// usual viewers (LumbrelBatch.exe's /trace) and as the record's picture.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/project_build.h"
#include "batch/project_end.h"

namespace lumbrel {

// Why a build started when it did and not earlier, in the engine's words.
using HoldKind = StartHold::Kind;

struct TimelineHold {
    HoldKind kind = HoldKind::None;
    // The build (an index into BatchTimeline::builds) whose end let it start.
    std::optional<size_t> by;
    std::wstring file;  // for SharedFile: the file's name
};

// The hold in the page's and the trace's words: "依存", "ﾋﾞﾙﾀﾞ待ち",
// "共有ﾌｧｲﾙ: mPublic.OBJ"; empty for None.
std::wstring HoldWords(const TimelineHold& hold);

struct TimelineBuild {
    size_t project = 0;  // position in the batch
    int lane = 1;        // numbered from 1; a lane is taken again once its build has ended
    // Microseconds from the batch's start.
    std::uint64_t startUs = 0;
    std::uint64_t endUs = 0;
    bool ended = false;        // false: still running when the batch ended (the window closed)
    std::wstring outcomeWord;  // its row's word: "正常終了", ..., or "中断"
    EndKind kind = EndKind::Built;
    std::optional<std::uint32_t> exitCode;
    // Why it failed (FailureReason); empty for a build that did not.
    std::wstring reason;
    // The build of a dependency that ended last before this one started: what
    // it waited for. An index into BatchTimeline::builds.
    std::optional<size_t> waitedFor;
    // What held it back, as the engine told it; a dependency it waited for
    // when the engine told nothing.
    TimelineHold held;
};

// A project decided without a builder: up to date, not built, a read-only
// output, references that do not match, not run.
struct TimelineMark {
    size_t project = 0;
    std::uint64_t atUs = 0;
    std::wstring word;    // its row's word: "最新", "中止", "異常終了", "未実行"
    std::wstring reason;  // for a dependency not built, its path; else why, if the row says
    EndKind kind = EndKind::NotBuiltForDependency;
};

// What the page's summary says of the batch besides its builds.
struct TimelineSetup {
    std::wstring folder;   // the folder that was built; empty: the projects' common folder
    std::wstring builder;  // the builder's full path
    int lanes = 0;         // the builders allowed at once; 0: not told
    std::wstring options;  // the batch's options in words
};

// The setup of a batch with these options over that folder.
TimelineSetup TimelineSetupOf(std::wstring folder, const EngineOptions& options);

struct BatchTimeline {
    TimelineSetup setup;
    FILETIME startedAt{};  // the system's time at the batch's start (UTC)
    std::uint64_t endUs = 0;
    int lanes = 0;  // the most lanes that were busy at once
    std::vector<TimelineBuild> builds;  // in the order they started
    std::vector<TimelineMark> marks;    // in the order they were decided
};

// The builds, first to last, of the chain that decided the batch's length:
// from the build that ended last, back through what held each one back (a
// dependency, the build that freed its lane, the build that held a file it
// shares). Indices into timeline.builds; empty when nothing was built.
std::vector<size_t> LongestChain(const BatchTimeline& timeline);

// Records a batch's timeline from the engine's news, on the system's clock
// (the one the builders' own logs use).
class TimelineRecorder {
public:
    explicit TimelineRecorder(const std::vector<BatchProject>& projects);

    void Describe(TimelineSetup setup) { timeline_.setup = std::move(setup); }
    // Told right before its start: why the project starts now and not
    // earlier, and the project whose end let it.
    void Held(size_t project, const StartHold& hold);
    void Started(size_t project);
    // A project's end: the close of its bar when its builder was started,
    // else a mark at this moment.
    void Ended(size_t project, const ProjectEnd& end);
    void Interrupted(size_t project);
    // The batch's end; a build still open ends here too.
    void Finish();

    const BatchTimeline& Timeline() const noexcept { return timeline_; }

private:
    std::uint64_t NowUs() const;
    void Close(size_t project, const ProjectEnd& end);

    const std::vector<BatchProject>& projects_;
    BatchTimeline timeline_;
    // For each project, its build's index while it runs or once it ran.
    std::vector<std::optional<size_t>> buildOf_;
    std::vector<bool> laneBusy_;  // lane n at n - 1
    // What the engine told of each project's hold, until the project starts.
    std::vector<std::optional<StartHold>> told_;
};

}  // namespace lumbrel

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

struct BatchTimeline {
    FILETIME startedAt{};  // the system's time at the batch's start (UTC)
    std::uint64_t endUs = 0;
    int lanes = 0;  // the most lanes that were busy at once
    std::vector<TimelineBuild> builds;  // in the order they started
    std::vector<TimelineMark> marks;    // in the order they were decided
};

// The builds, first to last, of the longest chain that waited on each other:
// from the build that ended last, back through what each waited for. Indices
// into timeline.builds; empty when nothing was built.
std::vector<size_t> LongestChain(const BatchTimeline& timeline);

// Records a batch's timeline from the engine's news, on the system's clock
// (the one the builders' own logs use).
class TimelineRecorder {
public:
    explicit TimelineRecorder(const std::vector<BatchProject>& projects);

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
};

}  // namespace lumbrel

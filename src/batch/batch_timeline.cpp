#include "batch/batch_timeline.h"

#include <algorithm>

#include "batch/batch_record.h"
#include "toolkit/file_time.h"
#include "toolkit/paths.h"

namespace lumbrel {

std::wstring HoldWords(const TimelineHold& hold) {
    switch (hold.kind) {
        case HoldKind::Dependency:
            return L"依存";
        case HoldKind::Builder:
            return L"ﾋﾞﾙﾀﾞ待ち";
        case HoldKind::SharedFile:
            return L"共有ﾌｧｲﾙ: " + FileNameOf(hold.file);
        case HoldKind::None:
            break;
    }
    return {};
}

TimelineSetup TimelineSetupOf(std::wstring folder, const EngineOptions& options) {
    TimelineSetup setup;
    setup.folder = std::move(folder);
    setup.builder = options.build.builderPath;
    setup.lanes = options.lanes;
    setup.options = options.dependencyOrder ? kDependencyOrderName : kListOrderName;
    if (options.build.timeLimitSeconds && *options.build.timeLimitSeconds > 0) {
        setup.options += L"、時間制限 " + std::to_wstring(*options.build.timeLimitSeconds) + L"秒";
    } else {
        setup.options += L"、時間制限なし";
    }
    if (options.build.captureErrors) setup.options += L"、ｴﾗｰ内容を記録";
    if (options.endOnDialog) setup.options += L"、ﾀﾞｲｱﾛｸﾞで止まったﾋﾞﾙﾄﾞを終了";
    if (options.checkReferences) setup.options += L"、参照を確認";
    return setup;
}

std::vector<size_t> LongestChain(const BatchTimeline& timeline) {
    std::vector<size_t> chain;
    if (timeline.builds.empty()) return chain;
    size_t last = 0;
    for (size_t i = 1; i < timeline.builds.size(); ++i) {
        if (timeline.builds[i].endUs > timeline.builds[last].endUs) last = i;
    }
    // Each build was held only by one that started before it, so this ends;
    // the count guards against a timeline that says otherwise.
    for (std::optional<size_t> at = last; at && chain.size() < timeline.builds.size();
         at = timeline.builds[*at].held.by) {
        chain.push_back(*at);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

TimelineRecorder::TimelineRecorder(const std::vector<BatchProject>& projects)
    : projects_(projects), buildOf_(projects.size()), told_(projects.size()) {
    GetSystemTimeAsFileTime(&timeline_.startedAt);
}

std::uint64_t TimelineRecorder::NowUs() const {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t start = FileTimeTicks(timeline_.startedAt);
    const std::uint64_t at = FileTimeTicks(now);
    return at > start ? (at - start) / 10 : 0;
}

void TimelineRecorder::Held(size_t project, const StartHold& hold) {
    if (project < told_.size()) told_[project] = hold;
}

void TimelineRecorder::Started(size_t project) {
    if (project >= projects_.size()) return;
    TimelineBuild build;
    build.project = project;
    build.startUs = NowUs();
    const auto free = std::find(laneBusy_.begin(), laneBusy_.end(), false);
    build.lane = static_cast<int>(free - laneBusy_.begin()) + 1;
    if (free == laneBusy_.end()) {
        laneBusy_.push_back(true);
    } else {
        *free = true;
    }
    timeline_.lanes = std::max(timeline_.lanes, build.lane);
    // What held it back: of the dependencies that were built, the one that ended last.
    for (size_t dependency : projects_[project].dependencies) {
        if (dependency >= buildOf_.size() || !buildOf_[dependency]) continue;
        const size_t candidate = *buildOf_[dependency];
        if (!timeline_.builds[candidate].ended) continue;
        if (!build.waitedFor || timeline_.builds[candidate].endUs > timeline_.builds[*build.waitedFor].endUs)
            build.waitedFor = candidate;
    }
    if (told_[project]) {
        const StartHold& told = *told_[project];
        build.held.kind = told.kind;
        build.held.file = told.file;
        if (told.kind != HoldKind::None && told.by < buildOf_.size()) build.held.by = buildOf_[told.by];
        if (!build.held.by) build.held.kind = HoldKind::None;
        told_[project].reset();
    } else if (build.waitedFor) {
        build.held = {HoldKind::Dependency, build.waitedFor, {}};
    }
    buildOf_[project] = timeline_.builds.size();
    timeline_.builds.push_back(std::move(build));
}

void TimelineRecorder::Close(size_t project, const ProjectEnd& end) {
    TimelineBuild& build = timeline_.builds[*buildOf_[project]];
    if (build.ended) return;
    build.ended = true;
    build.endUs = std::max(NowUs(), build.startUs);
    build.outcomeWord = RowOf(end.kind).word;
    build.kind = end.kind;
    build.exitCode = end.build.exitCode;
    build.reason = FailureReason(end);
    if (build.lane >= 1 && static_cast<size_t>(build.lane) <= laneBusy_.size()) laneBusy_[build.lane - 1] = false;
}

void TimelineRecorder::Ended(size_t project, const ProjectEnd& end) {
    if (project >= projects_.size()) return;
    if (buildOf_[project]) {
        Close(project, end);
        return;
    }
    // A mismatch names its first reference: the record and the report carry all of them.
    std::wstring reason = end.kind == EndKind::NotBuiltForDependency ? end.file
                          : !end.mismatches.empty()                   ? MismatchText(end.mismatches.front())
                                                                      : EndReason(end);
    timeline_.marks.push_back({project, NowUs(), RowOf(end.kind).word, std::move(reason), end.kind});
}

void TimelineRecorder::Interrupted(size_t project) {
    if (project < buildOf_.size() && buildOf_[project]) Close(project, EndOfKind(EndKind::Interrupted));
}

void TimelineRecorder::Finish() {
    for (size_t project = 0; project < buildOf_.size(); ++project) {
        if (buildOf_[project] && !timeline_.builds[*buildOf_[project]].ended) Interrupted(project);
    }
    timeline_.endUs = NowUs();
    for (const TimelineBuild& build : timeline_.builds) timeline_.endUs = std::max(timeline_.endUs, build.endUs);
}

}  // namespace lumbrel

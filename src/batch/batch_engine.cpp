#include "batch/batch_engine.h"

#include <algorithm>
#include <utility>

#include "toolkit/file_time.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

// FAT keeps write times to two seconds, rounded down: an output written right
// after the build started may read as up to that much older.
constexpr ULONGLONG kWriteTimeGrain = 2 * 10000000ULL;

// Per producer of a library reference, by the engine's numbers (the batch's
// positions, then the producers other jobs build): one of its texts.
std::vector<std::wstring> ProducerTexts(const std::vector<BatchProject>& projects,
                                        std::wstring BatchProject::*ofProject,
                                        std::wstring ProducerInOtherJob::*ofOtherJob) {
    std::vector<std::wstring> texts;
    texts.reserve(projects.size());
    for (const BatchProject& project : projects) texts.push_back(project.*ofProject);
    for (const BatchProject& project : projects) {
        for (const ProducerInOtherJob& producer : project.producersInOtherJobs) {
            const size_t number = projects.size() + producer.number;
            if (number >= texts.size()) texts.resize(number + 1);
            texts[number] = producer.*ofOtherJob;
        }
    }
    return texts;
}

FILETIME Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// Whether the file was written at or after that time.
bool WrittenSince(const std::wstring& path, const FILETIME& since) {
    const std::optional<FILETIME> written = FileWriteTime(path);
    return written && FileTimeTicks(*written) + kWriteTimeGrain >= FileTimeTicks(since);
}

// The cache the IDE writes beside a control (NAME.oca for NAME.ocx) the first
// time a project that uses the control loads it; empty for an unknown control.
std::wstring CacheOf(const std::wstring& control) {
    if (control.empty()) return {};
    std::wstring cache = control;
    if (const size_t dot = cache.find_last_of(L".\\"); dot != std::wstring::npos && cache[dot] == L'.')
        cache.resize(dot);
    return cache + L".oca";
}

// Whether the control's cache is there and not older than the control: its
// users may then load it side by side. Not for a control whose file is not
// known or not there.
bool CacheWritten(const std::wstring& control) {
    if (control.empty()) return false;
    const std::optional<FILETIME> built = FileWriteTime(control);
    const std::optional<FILETIME> cache = FileWriteTime(CacheOf(control));
    return built && cache && CompareFileTime(&*cache, &*built) >= 0;
}

// A WM_QUIT that a yield saw and put back: the program is to end. Taken off
// to look at it and posted again, so the loops around the batch end as well.
bool QuitPosted() {
    MSG message;
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    PostQuitMessage(static_cast<int>(message.wParam));
    return true;
}

std::vector<SharingNeeds> SharingNeedsOf(const std::vector<BatchProject>& projects) {
    std::vector<SharingNeeds> needs;
    needs.reserve(projects.size());
    for (const BatchProject& project : projects) {
        needs.push_back({project.sharedWrites, project.controlsLoaded, project.cycle});
        for (size_t outside : project.outsideControls) needs.back().controlsLoaded.push_back(projects.size() + outside);
    }
    return needs;
}

}  // namespace

std::vector<BatchProject> BatchProjectsOf(const BuildPlan& plan, const std::vector<size_t>& listIndices) {
    std::vector<BatchProject> projects;
    projects.reserve(plan.projects.size());
    for (const PlannedProject& planned : plan.projects) {
        BatchProject project;
        project.fullPath = planned.fullPath;
        project.listIndex = planned.listIndex < listIndices.size() ? listIndices[planned.listIndex] : 0;
        project.dependencies = planned.dependencies;
        project.upToDate = planned.upToDate;
        project.outputPath = planned.outputPath;
        project.sharedWrites = planned.sharedWrites;
        for (std::uint32_t file : planned.sharedWrites)
            project.sharedFiles.push_back(file < plan.sharedFiles.size() ? plan.sharedFiles[file] : std::wstring());
        project.controlsLoaded = planned.controlsLoaded;
        // Only a control whose file was found: one found nowhere cannot be
        // loaded by the IDE either, so no build of it writes a cache to wait
        // for, and holding its users one at a time would only serialise them.
        for (size_t control : planned.outsideControls) {
            if (control >= plan.outsideControls.size() || plan.outsideControls[control].empty()) continue;
            project.outsideControls.push_back(control);
            project.outsideControlFiles.push_back(plan.outsideControls[control]);
        }
        project.libraryReferences = planned.libraryReferences;
        project.chain = planned.chain;
        projects.push_back(std::move(project));
    }
    for (size_t cycle = 0; cycle < plan.cycles.size(); ++cycle) {
        for (size_t member : plan.cycles[cycle])
            if (member < projects.size()) projects[member].cycle = cycle;
    }
    return projects;
}

int LanesFor(bool use32, int requested) {
    if (!use32) return 1;
    return requested >= 1 && requested <= kMaxParallelBuilds ? requested : 1;
}

BatchEngine::BatchEngine(std::vector<BatchProject> projects, EngineOptions options, Services& services,
                         StopRequest& stop, BatchListener& listener, BuildLauncher* launcher)
    : projects_(std::move(projects)),
      options_(std::move(options)),
      services_(services),
      stop_(stop),
      listener_(listener),
      ownLauncher_(launcher ? nullptr : std::make_unique<BuilderLauncher>(options_.build, services)),
      launcher_(launcher ? *launcher : *ownLauncher_),
      states_(projects_.size(), State::Waiting),
      sharing_(SharingNeedsOf(projects_)),
      dialogs_(options_.endOnDialog, projects_.size()),
      held_(projects_.size()),
      needsBuilder_(projects_.size(), false),
      endedAs_(projects_.size(), 0),
      producerOutputs_(ProducerTexts(projects_, &BatchProject::outputPath, &ProducerInOtherJob::output)),
      producerFiles_(ProducerTexts(projects_, &BatchProject::fullPath, &ProducerInOtherJob::fullPath)),
      // Another job's output is read once too: it came before the job began,
      // and nothing of this job writes it.
      libraries_(producerOutputs_,
                 [&services](const std::wstring& output) { return services.ReadTypeLibrary(output); }) {
    if (!options_.buildStatePath.empty()) buildState_.emplace(options_.buildStatePath, services_);
    if (options_.build.timeLimitSeconds && *options_.build.timeLimitSeconds > 0)
        limitMs_ = std::min(*options_.build.timeLimitSeconds, kMostTimeLimitSeconds) * 1000u;
    if (options_.lanes < 1) options_.lanes = 1;
    // One builder keeps the batch's order as it is: a project listed before a
    // project it uses is built at its place, with that output as it is now,
    // as the list's order always built it. Only what comes before it can hold
    // it back, by not building. With more builders the list's order decides
    // only which of the ready projects goes first, so each waits for all.
    if (options_.lanes == 1) {
        for (size_t i = 0; i < projects_.size(); ++i)
            std::erase_if(projects_[i].dependencies, [i](size_t dependency) { return dependency >= i; });
    }

    loadedAsControl_.assign(projects_.size(), false);
    for (const BatchProject& project : projects_) {
        for (size_t control : project.controlsLoaded)
            if (control < projects_.size()) loadedAsControl_[control] = true;
    }
    controlFiles_.resize(projects_.size());
    for (size_t control = 0; control < projects_.size(); ++control)
        if (loadedAsControl_[control]) controlFiles_[control] = projects_[control].outputPath;
    for (const BatchProject& project : projects_) {
        for (size_t i = 0; i < project.outsideControls.size(); ++i) {
            const size_t control = projects_.size() + project.outsideControls[i];
            if (control >= controlFiles_.size()) controlFiles_.resize(control + 1);
            if (i < project.outsideControlFiles.size()) controlFiles_[control] = project.outsideControlFiles[i];
        }
    }
    // A control outside the batch is looked at like one left up to date: on a
    // fresh machine its cache is missing, and its users must wait for one of them to write it.
    for (size_t control = 0; control < controlFiles_.size(); ++control)
        if (control >= projects_.size() || loadedAsControl_[control]) LookAtCache(control);

    std::vector<int> chains(projects_.size());
    std::vector<size_t> listIndices(projects_.size());
    for (size_t i = 0; i < projects_.size(); ++i) {
        chains[i] = projects_[i].chain;
        listIndices[i] = projects_[i].listIndex;
    }
    // With one lane, or in the list's order, the batch's own order; in the
    // dependency order with more lanes the longest chain first. The plan's
    // rule, so /plan lists the projects as the batch takes them.
    order_ = StartOrder(chains, listIndices, options_.lanes > 1 && options_.dependencyOrder);
}

BatchEngine::~BatchEngine() = default;

bool BatchEngine::DependenciesSettled(size_t project) const {
    return std::all_of(projects_[project].dependencies.begin(), projects_[project].dependencies.end(),
                       [&](size_t dependency) {
                           return dependency >= states_.size() || (states_[dependency] != State::Waiting &&
                                                                   states_[dependency] != State::Running);
                       });
}

std::optional<size_t> BatchEngine::FailedDependency(size_t project) const {
    for (size_t dependency : projects_[project].dependencies) {
        if (dependency >= states_.size()) continue;
        const State state = states_[dependency];
        if (state == State::Failed || state == State::TimedOut || state == State::NotBuilt) return dependency;
    }
    return std::nullopt;
}

std::optional<size_t> BatchEngine::UnbuiltDependency(size_t project) const {
    for (size_t dependency : projects_[project].dependencies) {
        if (dependency >= states_.size()) continue;
        const State state = states_[dependency];
        if (state != State::Built && state != State::UpToDate) return dependency;
    }
    return std::nullopt;
}

void BatchEngine::ReportProgress() {
    const size_t done = totals_.InColumn(EndColumn::Built) + totals_.InColumn(EndColumn::Failed) +
                        totals_.InColumn(EndColumn::TimedOut) + totals_.InColumn(EndColumn::UpToDate) +
                        totals_.InColumn(EndColumn::NotBuilt);
    listener_.OnProgress({running_.size(), done, projects_.size(),
                          totals_.InColumn(EndColumn::Failed) + totals_.InColumn(EndColumn::TimedOut)});
}

void BatchEngine::Finish(size_t project, ProjectEnd end) {
    switch (RowOf(end.kind).column) {
        case EndColumn::Built:
            states_[project] = State::Built;
            break;
        case EndColumn::Failed:
            states_[project] = State::Failed;
            break;
        case EndColumn::TimedOut:
            states_[project] = State::TimedOut;
            break;
        case EndColumn::UpToDate:
            states_[project] = State::UpToDate;
            break;
        case EndColumn::NotBuilt:
            states_[project] = State::NotBuilt;
            break;
        case EndColumn::NotRun:
            states_[project] = State::NotRun;
            break;
        case EndColumn::Interrupted:
            states_[project] = State::Interrupted;
            break;
    }
    totals_.Add(end.kind);
    // A failure of its own, or a build the window's end left running; what
    // was not built for a dependency keeps its note, its dependency's says it.
    if (RowOf(end.kind).failed || end.kind == EndKind::Interrupted) NoteLastFailed(project);
    endedAs_[project] = ++ends_;
    listener_.OnEnded(project, end);
    // What a stop or the window's end leaves is not progress.
    if (end.kind != EndKind::NotRun && end.kind != EndKind::Interrupted) ReportProgress();
}

bool BatchEngine::YieldBetweenProjects() {
    services_.YieldToMessageLoop();
    if (abandoned_) return false;
    if (QuitPosted()) {
        Abandon();
        quit_ = true;
        return false;
    }
    return true;
}

std::optional<ProjectEnd> BatchEngine::EndBeforeStart(size_t project) {
    using Check = std::optional<ProjectEnd> (BatchEngine::*)(size_t);
    static constexpr Check kChecks[] = {&BatchEngine::DependencyNotBuilt, &BatchEngine::ArtifactMissing,
                                        &BatchEngine::RegistrationFailed, &BatchEngine::LeftUpToDate,
                                        &BatchEngine::OutputNotWritable,
                                        &BatchEngine::ReferencesNotMatching};
    for (Check check : kChecks) {
        if (std::optional<ProjectEnd> end = (this->*check)(project)) return end;
    }
    return std::nullopt;
}

std::optional<ProjectEnd> BatchEngine::DependencyNotBuilt(size_t project) {
    const std::optional<size_t> dependency = UnbuiltDependency(project);
    if (!dependency) return std::nullopt;
    ProjectEnd end;
    end.kind = EndKind::NotBuiltForDependency;
    end.dependency = dependency;
    end.file = projects_[*dependency].fullPath;
    return end;
}

std::optional<ProjectEnd> BatchEngine::LeftUpToDate(size_t project) {
    if (!projects_[project].upToDate) return std::nullopt;
    return EndOfKind(EndKind::UpToDate);
}

std::optional<ProjectEnd> BatchEngine::OutputNotWritable(size_t project) {
    // The IDE would compile the whole project and fail only when it writes the
    // output: a folder of that name (a wrong ExeName32, or a folder made by
    // hand in its place) is said at once and by its path. So is a read-only
    // output (checked in to source control), which fails the IDE only at the
    // end of the compile, as "Permission denied"; the attribute is the user's
    // to clear: a batch reads the projects, it never changes them. One look
    // for both: under Wine a look at an output not built yet reads its whole
    // folder, and this comes before every build.
    const std::wstring& output = projects_[project].outputPath;
    if (output.empty()) return std::nullopt;
    const DWORD attributes = GetFileAttributesW(LongPathForm(output).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    ProjectEnd end;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        end.kind = EndKind::OutputIsFolder;
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
        end.kind = EndKind::ReadOnlyOutput;
    } else {
        return std::nullopt;
    }
    end.file = output;
    return end;
}

std::optional<ProjectEnd> BatchEngine::ArtifactMissing(size_t project) {
    // Looked at when its turn comes, not when the batch starts: the job's
    // artifacts are all there before LumbrelBatch runs, but a file a person
    // brings by hand meanwhile counts too.
    for (const std::wstring& output : projects_[project].outputsFromOtherJobs) {
        const DWORD attributes = GetFileAttributesW(LongPathForm(output).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        ProjectEnd end;
        end.kind = EndKind::ArtifactMissing;
        end.file = output;
        return end;
    }
    return std::nullopt;
}

std::optional<ProjectEnd> BatchEngine::RegistrationFailed(size_t project) {
    if (projects_[project].unregisteredOutput.empty()) return std::nullopt;
    ProjectEnd end;
    end.kind = EndKind::RegistrationFailed;
    end.file = projects_[project].unregisteredOutput;
    end.systemReason = projects_[project].registrationError;
    return end;
}

std::optional<ProjectEnd> BatchEngine::ReferencesNotMatching(size_t project) {
    std::vector<ReferenceMismatch> mismatches = ReferenceMismatches(project);
    if (mismatches.empty()) return std::nullopt;
    ProjectEnd end;
    end.kind = EndKind::ReferencesMismatched;
    end.mismatches = std::move(mismatches);
    return end;
}

void BatchEngine::Schedule() {
    // Taken in order. With one lane a project that needs no builder (not
    // built for a dependency, up to date, ...) also waits for its turn, so
    // everything is told in the batch's order; with more, it is decided as
    // soon as it is ready, whether a lane is free or not, and it never waits
    // for the sharing rule. Between two projects the window's messages go
    // through and a stop is heard, however quickly they end (thousands that
    // fail at once without a builder). The first of a pass needs no yield:
    // the wait's comes before it, or it is the batch's first, which starts
    // before anything yields.
    sharing_.DropReservations();
    bool first = true;
    for (size_t project : order_) {
        if (stop_.Requested() || abandoned_) return;
        if (states_[project] != State::Waiting || !DependenciesSettled(project)) continue;
        // With every lane taken, what is known to need a builder only waits for one.
        if (!LaneFree() && (options_.lanes == 1 || needsBuilder_[project])) {
            held_[project] = StartHold{StartHold::Kind::Builder};
            continue;
        }
        // A project that needs no builder shares nothing; one that shares
        // waits, and the next ready project of the order may take the lane.
        std::optional<ProjectEnd> end = EndBeforeStart(project);
        if (!end && !MayTakeItsTurn(project)) continue;
        if (!first) {
            if (!YieldBetweenProjects()) return;
            if (stop_.Requested()) return;
            // The yield may have run for a while: what was checked before it is checked again.
            end = EndBeforeStart(project);
            if (!end && !MayTakeItsTurn(project)) continue;
        }
        first = false;
        if (end) {
            Finish(project, std::move(*end));
        } else {
            Start(project);
        }
    }
}

bool BatchEngine::LaneFree() const {
    return running_.size() < static_cast<size_t>(options_.lanes);
}

bool BatchEngine::MayTakeItsTurn(size_t project) {
    if (!LaneFree()) {
        // Asked again only once a lane is free, right before it would start.
        needsBuilder_[project] = true;
        held_[project] = StartHold{StartHold::Kind::Builder};
        return false;
    }
    return MayStartBesideRunning(project);
}

bool BatchEngine::HasEnded(size_t project) const {
    return project >= states_.size() ||
           (states_[project] != State::Waiting && states_[project] != State::Running);
}

bool BatchEngine::MayStartBesideRunning(size_t project) {
    const std::optional<SharingConflict> conflict =
        sharing_.WhyNotBesideRunning(project, [this](size_t other) { return HasEnded(other); });
    if (!conflict) return true;
    NoteHeld(project, *conflict);
    // It keeps its turn: what it writes waits for it (sharing_rule.h says why this never deadlocks).
    if (conflict->kind != SharingConflict::Kind::CycleMember) sharing_.Reserve(project);
    return false;
}

void BatchEngine::NoteHeld(size_t project, const SharingConflict& conflict) {
    switch (conflict.kind) {
        case SharingConflict::Kind::CycleMember:
            held_[project] = StartHold{StartHold::Kind::Dependency, conflict.by};
            break;
        case SharingConflict::Kind::SharedFile: {
            const BatchProject& ready = projects_[project];
            const auto at = std::find(ready.sharedWrites.begin(), ready.sharedWrites.end(), conflict.what);
            const size_t index = static_cast<size_t>(at - ready.sharedWrites.begin());
            held_[project] = StartHold{StartHold::Kind::SharedFile, conflict.by,
                                       index < ready.sharedFiles.size() ? ready.sharedFiles[index] : std::wstring()};
            break;
        }
        case SharingConflict::Kind::ControlCache:
            held_[project] = StartHold{StartHold::Kind::SharedFile, conflict.by,
                                       conflict.what < controlFiles_.size() ? CacheOf(controlFiles_[conflict.what])
                                                                            : std::wstring()};
            break;
    }
}

StartHold BatchEngine::HoldOf(size_t project) const {
    if (held_[project]) {
        StartHold hold = *held_[project];
        if (hold.kind == StartHold::Kind::Builder) {
            if (!freed_.empty()) {
                hold.by = freed_.front();
            } else if (lastFreed_) {
                hold.by = *lastFreed_;
            }
        }
        return hold;
    }
    std::optional<size_t> last;
    for (size_t dependency : projects_[project].dependencies) {
        if (dependency < endedAs_.size() && (!last || endedAs_[dependency] > endedAs_[*last])) last = dependency;
    }
    if (last) return StartHold{StartHold::Kind::Dependency, *last};
    return {};
}

void BatchEngine::LookAtCache(size_t control) {
    sharing_.SetCacheWritten(control, CacheWritten(controlFiles_[control]));
}

void BatchEngine::Release(size_t project) {
    sharing_.GiveBack(project);
    freed_.push_back(project);
    lastFreed_ = project;
}

std::vector<ReferenceMismatch> BatchEngine::ReferenceMismatches(size_t project) {
    if (!options_.checkReferences || projects_[project].libraryReferences.empty()) return {};
    // What the producers' outputs carry now is what this build would compile
    // against: built or up to date when it waits on them, or, placed after it
    // in the list's order with one builder, as an earlier batch left them;
    // another job's as its artifact brought it.
    const auto textOf = [](const std::vector<std::wstring>& texts, size_t producer) {
        return producer < texts.size() ? texts[producer] : std::wstring();
    };
    return MismatchedReferences(
        projects_[project].libraryReferences, [&](size_t producer) { return libraries_.Of(producer); },
        [&](size_t producer) { return textOf(producerOutputs_, producer); },
        [&](size_t producer) { return textOf(producerFiles_, producer); });
}

void BatchEngine::Start(size_t project) {
    states_[project] = State::Running;
    // Its output is about to change: what a dependent read of it before (in
    // the list's order one may come first) is read again after this build.
    libraries_.Forget(project);
    sharing_.Take(project);
    listener_.OnHeld(project, HoldOf(project));
    // It takes the lane of the first build to end since the wait.
    if (!freed_.empty()) freed_.pop_front();
    listener_.OnStarted(project);
    // Until it has built: a batch killed now (its builders with it) may leave
    // an output half written, newer than its sources.
    NoteLastFailed(project);
    const FILETIME startedAt = Now();
    std::unique_ptr<LaunchedBuild> build = launcher_.Launch(projects_[project].fullPath);
    const bool started = build->Waitable() != nullptr;
    running_.push_back({project, std::move(build), Deadline(limitMs_, services_), startedAt});
    // A builder that cannot be started ends here, as it always did, before anything yields.
    if (!started) {
        Settle(running_.size() - 1, Ending::ByItself);
        return;
    }
    ReportProgress();
}

void BatchEngine::Settle(size_t runningIndex, Ending ending, std::wstring windowText) {
    Running ended = std::move(running_[runningIndex]);
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(runningIndex));
    Release(ended.project);
    ProjectEnd end = EndOfBuild(ended, ending, std::move(windowText));
    // A control just built is newer than its cache; a user that ended may have written it.
    if (loadedAsControl_[ended.project]) LookAtCache(ended.project);
    for (size_t control : projects_[ended.project].controlsLoaded)
        if (control < projects_.size()) LookAtCache(control);
    for (size_t outside : projects_[ended.project].outsideControls) LookAtCache(projects_.size() + outside);
    NoteBuildState(ended.project, end, ended.startedAt);
    Finish(ended.project, std::move(end));
}

ProjectEnd BatchEngine::EndOfBuild(const Running& ended, Ending ending, std::wstring windowText) {
    ProjectEnd end;
    end.build = ended.build->Collect(ending == Ending::TimeLimit);
    end.build.windowText = std::move(windowText);
    const std::wstring& output = projects_[ended.project].outputPath;
    if (ending == Ending::Dialog) {
        // Its exit code is ours, not the builder's.
        end.kind = EndKind::EndedOnDialog;
        end.build.outcome = BuildOutcome::Failed;
        end.build.exitCode.reset();
    } else if (end.build.outcome == BuildOutcome::TimedOut) {
        end.kind = EndKind::TimedOut;
        end.limitSeconds = options_.build.timeLimitSeconds.value_or(0);
    } else if (end.build.outcome == BuildOutcome::Built) {
        end.kind = EndKind::Built;
        if (options_.checkOutput && !output.empty() && !WrittenSince(output, ended.startedAt)) {
            end.kind = EndKind::OutputNotWritten;
            end.build.outcome = BuildOutcome::Failed;
            end.file = output;
        }
    } else if (ended.build->Waitable() == nullptr) {
        end.kind = end.build.startError != 0 ? EndKind::CouldNotStart : EndKind::NoShortPath;
    } else {
        end.kind = EndKind::Failed;
    }
    return end;
}

void BatchEngine::NoteBuildState(size_t project, const ProjectEnd& end, const FILETIME& startedAt) {
    if (!buildState_ || end.kind != EndKind::Built) return;
    // Right as the builder left them, before anything else can touch them;
    // and only an output this build wrote: with the output check off, a
    // builder that ends with 0 and leaves the old one has not built the
    // project file as it is now.
    const std::wstring& output = projects_[project].outputPath;
    if (!WrittenSince(output, startedAt)) return;
    if (const auto note = NoteNow(projects_[project].fullPath, output))
        buildState_->Note(projects_[project].fullPath, *note);
}

void BatchEngine::NoteLastFailed(size_t project) {
    if (buildState_ && !projects_[project].outputPath.empty())
        buildState_->Note(projects_[project].fullPath, BuildNote::LastFailed());
}

void BatchEngine::SettleEnded() {
    for (size_t i = 0; i < running_.size();) {
        const DWORD state = WaitForSingleObject(running_[i].build->Waitable(), 0);
        if (state != WAIT_TIMEOUT) {
            // WAIT_FAILED too: Collect finds no exit code, and the build failed.
            Settle(i, Ending::ByItself);
        } else if (running_[i].deadline.Passed()) {
            // What a user does to a builder stuck on a box; what the box said
            // is taken first, for the record.
            std::wstring shown = WindowsText(services_.VisibleWindowsOf(running_[i].build->ProcessIds()));
            running_[i].build->End(kTimedOutExitCode);
            Settle(i, Ending::TimeLimit, std::move(shown));
        } else {
            ++i;
        }
    }
}

bool BatchEngine::AnyIdle() const {
    return std::any_of(running_.begin(), running_.end(), [](const Running& running) { return running.idle; });
}

void BatchEngine::EndBuildsOnDialogs() {
    if (!options_.endOnDialog) return;
    std::vector<WatchedBuild> watched;
    watched.reserve(running_.size());
    for (const Running& running : running_) {
        LaunchedBuild* build = running.build.get();
        watched.push_back({running.project, running.idle, [build] { return build->ProcessorTime(); },
                           [build] { return build->ProcessIds(); }});
    }
    const std::vector<BuildOnBox> onBoxes =
        dialogs_.Look(services_.TickCount(), watched,
                      [this](const std::vector<std::uint32_t>& ids) { return services_.VisibleWindowsOf(ids); });
    for (const BuildOnBox& onBox : onBoxes) {
        const auto running = std::find_if(running_.begin(), running_.end(),
                                          [&](const Running& one) { return one.project == onBox.project; });
        if (running == running_.end()) continue;
        running->build->End(kEndedOnDialogExitCode);
        Settle(static_cast<size_t>(running - running_.begin()), Ending::Dialog, WindowsText(onBox.boxes));
    }
}

void BatchEngine::EndRunning() {
    endedRunning_ = true;
    const size_t count = running_.size();
    for (Running& running : running_) running.build->End(kEndedByStopExitCode);
    SettleEnded();
    if (count > 0) listener_.OnBuildersEnded(count);
}

void BatchEngine::WriteBuildNotes(bool end) {
    if (!buildState_) return;
    end ? buildState_->Finish() : buildState_->WriteIfDue();
    if (buildState_->TakeGivenUp()) listener_.OnBuildNotesGivenUp(BuildNotesGivenUpText(options_.buildStatePath));
}

DWORD BatchEngine::SleepMs() {
    DWORD sleep = INFINITE;
    for (const Running& running : running_) {
        const DWORD own = running.deadline.SleepMs(running.idle ? INFINITE : kIdleSliceMs);
        if (own < sleep) sleep = own;
    }
    // The next look for a box, only while it is on and a builder can stand on one.
    if (const std::optional<std::uint32_t> look = dialogs_.MsToNextLook(services_.TickCount(), AnyIdle());
        look && *look < sleep)
        sleep = *look;
    if (buildState_) {
        if (const std::optional<std::uint32_t> due = buildState_->MsUntilDue(); due && *due < sleep) sleep = *due;
    }
    return sleep;
}

BatchEnd BatchEngine::Run() {
    Schedule();
    while (!running_.empty() && !abandoned_) {
        freed_.clear();
        for (Running& running : running_) {
            if (!running.idle) running.idle = running.build->PollIdle();
        }
        // Every pass follows a sleep, so this is never a hot loop: the yield
        // always looks at the queue.
        services_.YieldToWaitingMessages();
        if (abandoned_) break;
        if (QuitPosted()) {
            Abandon();
            quit_ = true;
            break;
        }
        SettleEnded();
        EndBuildsOnDialogs();
        if (stop_.EndRunningRequested() && !endedRunning_) EndRunning();
        Schedule();
        WriteBuildNotes(false);
        if (running_.empty() || abandoned_) break;

        // One wait for every running builder, the stop request and the
        // window's messages. MWMO_INPUTAVAILABLE also wakes for input that a
        // yield's look at the queue has already seen but left there.
        std::vector<HANDLE> handles;
        for (const Running& running : running_) handles.push_back(running.build->Waitable());
        if (stop_.WakeEvent()) handles.push_back(stop_.WakeEvent());
        MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), SleepMs(),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    WriteBuildNotes(true);
    if (quit_) return BatchEnd::Quit;
    if (abandoned_) return BatchEnd::Abandoned;
    return TellNotRun() ? BatchEnd::Stopped : BatchEnd::Completed;
}

bool BatchEngine::TellNotRun() {
    const bool left = std::find(states_.begin(), states_.end(), State::Waiting) != states_.end();
    if (!left) return false;
    // What waits on a failure would not have been built without the stop
    // either: it is told so, as then. Repeated, as in the list's order a
    // project may wait on one placed after it.
    for (bool more = true; more;) {
        more = false;
        for (size_t project = 0; project < projects_.size(); ++project) {
            if (states_[project] != State::Waiting) continue;
            const std::optional<size_t> dependency = FailedDependency(project);
            if (!dependency) continue;
            ProjectEnd end;
            end.kind = EndKind::NotBuiltForDependency;
            end.dependency = dependency;
            end.file = projects_[*dependency].fullPath;
            Finish(project, std::move(end));
            more = true;
        }
    }
    for (size_t project = 0; project < projects_.size(); ++project) {
        if (states_[project] == State::Waiting) Finish(project, EndOfKind(EndKind::NotRun));
    }
    return true;
}

void BatchEngine::Abandon() {
    if (abandoned_) return;
    abandoned_ = true;
    // Their builders go on by themselves: closing our handles leaves them running.
    std::vector<Running> running = std::move(running_);
    running_.clear();
    for (const Running& cut : running) Finish(cut.project, EndOfKind(EndKind::Interrupted));
    for (size_t project = 0; project < projects_.size(); ++project) {
        if (states_[project] == State::Waiting) Finish(project, EndOfKind(EndKind::NotRun));
    }
}

}  // namespace lumbrel

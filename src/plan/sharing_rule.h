// Which ready projects of a batch may build beside the builds that run now.
// Two builds that write one file break each other; the members of a cycle each
// read what the others write; a build that loads a control whose cache
// (NAME.oca beside NAME.ocx) is missing or older than it writes that cache,
// and the others that load it meanwhile fail on it. Plain numbers in and out, no system call, so
// that a simulation of a batch can follow the very rule the engine follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lumbrel {

// What one project's build shares with the others of its batch, as the plan gives it.
struct SharingNeeds {
    // The plan's numbers of the files its build writes that another build writes too.
    std::vector<std::uint32_t> sharedWrites = {};
    // The controls it loads: a control of the batch by its position, one
    // outside it by a number past the last position (the same for all its users).
    std::vector<size_t> controlsLoaded = {};
    // Which of the plan's cycles it is a member of, if any.
    std::optional<size_t> cycle = std::nullopt;
};

// Why a ready project may not start beside the builds that run now, and who holds it back.
struct SharingConflict {
    enum class Kind {
        CycleMember,   // the member of its cycle placed before it has not ended
        SharedFile,    // file: a running build writes it too
        ControlCache,  // control: its cache is not written, and a running build loads it or writes it
    };
    Kind kind = Kind::SharedFile;
    // The project holding it back: the cycle's earlier member, or the running build.
    size_t by = 0;
    // The file's number (SharedFile) or the control's number (ControlCache).
    size_t what = 0;
    bool operator==(const SharingConflict&) const = default;
};

class SharingRule {
public:
    // By the projects' positions in the batch; the cycles' members in the batch's order.
    explicit SharingRule(std::vector<SharingNeeds> projects);

    // What keeps the project, ready by its dependencies, from starting beside
    // the builds that hold what they share now; nothing when it may start.
    // ended tells whether the project at a position has ended (or never will run).
    std::optional<SharingConflict> WhyNotBesideRunning(size_t project,
                                                       const std::function<bool(size_t)>& ended) const;
    bool MayStartBesideRunning(size_t project, const std::function<bool(size_t)>& ended) const {
        return !WhyNotBesideRunning(project, ended);
    }

    // What a build keeps to itself while it runs: taken at its start, given back at its end.
    void Take(size_t project);
    void GiveBack(size_t project);
    // What the batch found beside the control: whether its cache is there and
    // not older than it. Until it is, its users run one at a time; a user
    // that starts then writes it, and none starts beside that one even once
    // the cache is there, since whether the IDE holds it open meanwhile is
    // not known. A cache counts as written until said otherwise.
    void SetCacheWritten(size_t control, bool written);

    // For one pass over the ready projects in the batch's order: a project
    // that the rule holds back for a file or a control's cache reserves what
    // it writes, so that no project after it that shares one of them starts
    // before it (else every one that shares with a waiting project may pass
    // it, and it waits for all of them). Dropped before the next pass.
    //
    // This never deadlocks. A reservation is made only for a file or a cache
    // that a running build holds, or that an earlier project of the same pass
    // has reserved, so each one goes back to a running build; and it binds
    // only the projects after it in that pass. The first ready project of a
    // pass is held back by running builds alone; when none runs, nothing is
    // reserved and it may start. A cycle's member that waits for the member
    // before it reserves nothing: that one may itself wait on a later project.
    void Reserve(size_t project);
    void DropReservations();

private:
    std::vector<SharingNeeds> projects_;
    // For a cycle's member, the member placed just before it, if any.
    std::vector<std::optional<size_t>> cycleBefore_;
    // Per file number: how many running builds write it, and the last that took it.
    std::vector<unsigned> writers_;
    std::vector<size_t> fileHolder_;
    // Per project as a control: how many running builds load it and the last
    // that took it; whether its cache is missing or older than it; how many
    // running builds started while it was, and so write it, and the last.
    std::vector<unsigned> loaders_;
    std::vector<size_t> loadHolder_;
    std::vector<bool> cacheMissing_;
    std::vector<unsigned> cacheWriters_;
    std::vector<size_t> cacheWriter_;
    // Per project: the controls whose cache its running build writes.
    std::vector<std::vector<size_t>> writing_;
    // Per file number and per control: the waiting project that reserved it this pass.
    std::vector<std::optional<size_t>> fileReserved_;
    std::vector<std::optional<size_t>> cacheReserved_;
    std::vector<std::uint32_t> reservedFiles_;
    std::vector<size_t> reservedCaches_;
};

}  // namespace lumbrel

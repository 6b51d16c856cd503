#include "plan/sharing_rule.h"

#include <algorithm>
#include <map>
#include <utility>

namespace lumbrel {

SharingRule::SharingRule(std::vector<SharingNeeds> projects)
    : projects_(std::move(projects)), cycleBefore_(projects_.size()), writing_(projects_.size()) {
    // A control outside the batch has a number past the projects' positions.
    size_t controls = projects_.size();
    for (const SharingNeeds& project : projects_) {
        for (size_t control : project.controlsLoaded) controls = std::max(controls, control + 1);
    }
    loaders_.assign(controls, 0);
    loadHolder_.assign(controls, 0);
    cacheMissing_.assign(controls, false);
    cacheWriters_.assign(controls, 0);
    cacheWriter_.assign(controls, 0);
    cacheReserved_.assign(controls, std::nullopt);
    std::map<size_t, size_t> lastOfCycle;
    for (size_t i = 0; i < projects_.size(); ++i) {
        if (!projects_[i].cycle) continue;
        if (const auto last = lastOfCycle.find(*projects_[i].cycle); last != lastOfCycle.end())
            cycleBefore_[i] = last->second;
        lastOfCycle[*projects_[i].cycle] = i;
    }
    std::uint32_t files = 0;
    for (const SharingNeeds& project : projects_) {
        for (std::uint32_t file : project.sharedWrites) files = std::max(files, file + 1);
    }
    writers_.assign(files, 0);
    fileHolder_.assign(files, 0);
    fileReserved_.assign(files, std::nullopt);
}

std::optional<SharingConflict> SharingRule::WhyNotBesideRunning(size_t project,
                                                                const std::function<bool(size_t)>& ended) const {
    // The members of a cycle each read what the others write: one at a time,
    // in the batch's order. A member takes its turn only once the one before
    // it has ended, so none of its cycle runs beside it.
    if (const std::optional<size_t> before = cycleBefore_[project]; before && !ended(*before))
        return SharingConflict{SharingConflict::Kind::CycleMember, *before, *before};
    const SharingNeeds& ready = projects_[project];
    for (std::uint32_t file : ready.sharedWrites) {
        if (writers_[file] > 0) return SharingConflict{SharingConflict::Kind::SharedFile, fileHolder_[file], file};
        if (fileReserved_[file] && *fileReserved_[file] != project)
            return SharingConflict{SharingConflict::Kind::SharedFile, *fileReserved_[file], file};
    }
    for (size_t control : ready.controlsLoaded) {
        if (control >= loaders_.size()) continue;
        if (cacheWriters_[control] > 0)
            return SharingConflict{SharingConflict::Kind::ControlCache, cacheWriter_[control], control};
        if (!cacheMissing_[control]) continue;
        if (loaders_[control] > 0)
            return SharingConflict{SharingConflict::Kind::ControlCache, loadHolder_[control], control};
        if (cacheReserved_[control] && *cacheReserved_[control] != project)
            return SharingConflict{SharingConflict::Kind::ControlCache, *cacheReserved_[control], control};
    }
    return std::nullopt;
}

void SharingRule::Take(size_t project) {
    for (std::uint32_t file : projects_[project].sharedWrites) {
        ++writers_[file];
        fileHolder_[file] = project;
    }
    for (size_t control : projects_[project].controlsLoaded) {
        if (control >= loaders_.size()) continue;
        ++loaders_[control];
        loadHolder_[control] = project;
        if (!cacheMissing_[control]) continue;
        ++cacheWriters_[control];
        cacheWriter_[control] = project;
        writing_[project].push_back(control);
    }
}

void SharingRule::GiveBack(size_t project) {
    for (std::uint32_t file : projects_[project].sharedWrites) --writers_[file];
    for (size_t control : projects_[project].controlsLoaded) {
        if (control >= loaders_.size()) continue;
        --loaders_[control];
    }
    for (size_t control : writing_[project]) --cacheWriters_[control];
    writing_[project].clear();
}

void SharingRule::SetCacheWritten(size_t control, bool written) {
    if (control < cacheMissing_.size()) cacheMissing_[control] = !written;
}

void SharingRule::Reserve(size_t project) {
    for (std::uint32_t file : projects_[project].sharedWrites) {
        if (fileReserved_[file]) continue;
        fileReserved_[file] = project;
        reservedFiles_.push_back(file);
    }
    for (size_t control : projects_[project].controlsLoaded) {
        if (control >= cacheMissing_.size() || !cacheMissing_[control] || cacheReserved_[control]) continue;
        cacheReserved_[control] = project;
        reservedCaches_.push_back(control);
    }
}

void SharingRule::DropReservations() {
    for (std::uint32_t file : reservedFiles_) fileReserved_[file].reset();
    for (size_t control : reservedCaches_) cacheReserved_[control].reset();
    reservedFiles_.clear();
    reservedCaches_.clear();
}

}  // namespace lumbrel

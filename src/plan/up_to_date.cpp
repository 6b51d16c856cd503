#include "plan/up_to_date.h"

#include "toolkit/file_time.h"
#include "toolkit/paths.h"

namespace lumbrel {

std::optional<FILETIME> FileTimes::LastWrite(const std::wstring& path) {
    const std::wstring key = FoldCase(path);
    const auto found = known_.find(key);
    if (found != known_.end()) return found->second;
    const std::optional<FILETIME> time = FileWriteTime(path);
    known_.emplace(key, time);
    return time;
}

OwnFilesVerdict JudgeOwnFiles(const std::wstring& projectPath, const ProjectFile& file, FileTimes& times,
                              const BuildNote* note) {
    OwnFilesVerdict verdict;
    if (file.outputPath.empty()) {
        verdict.reason.kind = BuildReason::Kind::UnknownOutput;
        return verdict;
    }
    if (note && note->lastFailed) {
        verdict.reason.kind = BuildReason::Kind::LastFailed;
        return verdict;
    }
    const auto output = times.LastWrite(file.outputPath);
    if (!output) {
        verdict.reason.kind = BuildReason::Kind::NoOutput;
        return verdict;
    }
    // The newest input newer than the output so far, to name it.
    std::optional<FILETIME> newest;
    const auto consider = [&](const std::wstring& path, const FILETIME& input) {
        if (CompareFileTime(&*output, &input) >= 0) return;
        if (newest && CompareFileTime(&*newest, &input) >= 0) return;
        newest = input;
        verdict.reason = {BuildReason::Kind::NewerInput, path, 0};
    };
    std::optional<FILETIME> projectTime;
    if (file.lastWriteTime != 0) {
        projectTime = FILETIME{static_cast<DWORD>(file.lastWriteTime), static_cast<DWORD>(file.lastWriteTime >> 32)};
    } else {
        projectTime = times.LastWrite(projectPath);
    }
    const bool asNoted = note && file.lastWriteTime != 0 && note->projectTime == file.lastWriteTime &&
                         note->projectSize == file.fileSize && note->outputTime == FileTimeTicks(*output);
    if (!projectTime) {
        verdict.reason = {BuildReason::Kind::MissingInput, projectPath, 0};
        return verdict;
    }
    if (!asNoted) consider(projectPath, *projectTime);
    // Every missing source is named: a user who restores one should not find the next at the next run.
    std::vector<std::wstring> missing;
    for (const std::wstring& source : file.sources) {
        if (const auto time = times.LastWrite(source)) {
            consider(source, *time);
        } else {
            missing.push_back(source);
        }
    }
    if (!missing.empty()) {
        verdict.reason = {BuildReason::Kind::MissingInput, missing.front(), 0,
                          std::vector<std::wstring>(missing.begin() + 1, missing.end())};
        return verdict;
    }
    for (const std::wstring& companion : file.companions) {
        if (const auto time = times.LastWrite(companion)) consider(companion, *time);
    }
    if (!newest) verdict.output = output;
    return verdict;
}

}  // namespace lumbrel

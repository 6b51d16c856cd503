// The record of one batch: a text file of its own, named by the batch's start,
// with a line for the start, one for each project as it ends (the builder's
// error text indented below it), one for each project a stop left unbuilt and
// one with the totals. UTF-8 with a byte order mark and CRLF line ends, so
// Notepad shows any path. Each line is written as it happens; a record that
// cannot be written is simply not written, and never stops a batch.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "batch/project_build.h"
#include "toolkit/handles.h"

namespace lumbrel {

inline constexpr wchar_t kNotRunWord[] = L"未実行";

// The local time now, as the record's lines give it.
SYSTEMTIME LocalNow();

// "Lumbrel" under the user's local application data folder; under the
// temporary folder when there is none.
std::wstring BatchRecordFolder();

// The newest record in the folder (by the time it was last written), or nothing.
std::optional<std::wstring> LatestBatchRecord(const std::wstring& folder);

// "batch-YYYYMMDD-HHMMSS.log" for that local time; suffix 2 and on gives
// "batch-YYYYMMDD-HHMMSS-2.log" for a second batch in the same second.
std::wstring BatchRecordName(const SYSTEMTIME& start, int suffix = 1);

class BatchRecord {
public:
    // Makes the folder when it is missing and a new record in it, and writes
    // the first line: the start time, the builder's full path, the number of projects.
    BatchRecord(const std::wstring& folder, const SYSTEMTIME& start, const std::wstring& builderPath,
                size_t projectCount);

    // The record's path; empty when it could not be made.
    const std::wstring& Path() const noexcept { return path_; }

    // Writes the record so far, and from now on every line, to that file as
    // well (replacing it). False when it cannot be written.
    bool AlsoWriteTo(const std::wstring& path);

    // A project that ended at that time, with its outcome, exit code, seconds and full path.
    void AddProject(const SYSTEMTIME& ended, const std::wstring& fullPath, const ProjectBuild& build);
    // A project that a stop left unbuilt.
    void AddNotRun(const std::wstring& fullPath);
    // The totals, the end time and whether the batch was stopped.
    void Finish(const SYSTEMTIME& ended, bool stopped);

private:
    void WriteLine(const std::wstring& line);

    std::wstring path_;
    std::vector<FileHandle> files_;
    std::string written_;  // every byte so far, for a file added later
    size_t built_ = 0, failed_ = 0, timedOut_ = 0, notRun_ = 0;
};

}  // namespace lumbrel

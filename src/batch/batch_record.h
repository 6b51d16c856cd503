// The record of one batch: a text file of its own, named by the batch's start,
// with a line for the start, one for each project as it ends (the builder's
// error text indented below it), one for each project a stop left unbuilt and
// one with the totals. UTF-8 with a byte order mark and CRLF line ends, so
// Notepad shows any path. Each line is written as it happens and nothing of it
// is kept: a batch of any length costs no more memory than one project. A
// record that cannot be written is simply not written, and never stops a batch.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "batch/project_build.h"
#include "batch/project_end.h"
#include "plan/build_plan.h"
#include "toolkit/handles.h"

namespace lumbrel {

inline constexpr wchar_t kListOrderName[] = L"一覧の順";
inline constexpr wchar_t kDependencyOrderName[] = L"依存関係の順";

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
    // the first line: the start time, the builder's full path, the number of
    // projects, the time limit that applies to each and, when given, the
    // order they are built in.
    BatchRecord(const std::wstring& folder, const SYSTEMTIME& start, const BuildOptions& options,
                size_t projectCount, const std::wstring& orderName = {});

    // The plan's lines (plan/plan_lines.h), indented: a line per project in
    // build order with its place, whether it is up to date or why it is built,
    // whether its project file could be read and what it waits on, then the
    // cycles and the shared output names, so a reader sees why something
    // waited or was built.
    void AddPlan(const BuildPlan& plan);

    // The record's path; empty when it could not be made.
    const std::wstring& Path() const noexcept { return path_; }
    // The record could not be made, or a line of it could not be written.
    bool Failed() const noexcept { return recordFailed_; }

    // Writes the first line, and from now on every line, to that file as well
    // (replacing it). Only before the first project: false after it, and when
    // the file cannot be written.
    bool AlsoWriteTo(const std::wstring& path);

    // A project that ended at that time, in the words of its row
    // (project_end.h). One whose builder was to run: its word, exit code,
    // seconds and full path, and under it the reason where the row has a
    // line for it, what the builder's windows said when the batch ended it,
    // its error text (control characters replaced) and what of it was left
    // out, or why it has none. One decided without a builder: "-", its
    // headline and its path, and under it each reference that does not match.
    // One cut short by the window's end: the time, its word and its path.
    void AddEnd(const SYSTEMTIME& ended, const std::wstring& fullPath, const ProjectEnd& end);
    // A line of the batch's own, at its time among the projects' lines.
    void AddNotice(const SYSTEMTIME& at, const std::wstring& text);
    // The totals, the end time and whether the batch was stopped.
    void Finish(const SYSTEMTIME& ended, const BatchTotals& totals, bool stopped);
    // The totals and the end time of a batch that the window's end cut short.
    void FinishWindowClosed(const SYSTEMTIME& ended, const BatchTotals& totals);

private:
    void WriteLine(const std::wstring& line);
    // Each line of text that is not empty, after the indent.
    void WriteIndented(const std::wstring& text, const wchar_t* indent);
    void WriteBytes(const std::string& bytes);
    void WriteTotals(const SYSTEMTIME& ended, const BatchTotals& totals, const wchar_t* ending);

    std::wstring path_;
    std::vector<FileHandle> files_;
    std::string head_;  // the byte order mark and the first line, for a copy made before the first project
    bool pastHead_ = false;
    bool recordFailed_ = false;
};

}  // namespace lumbrel

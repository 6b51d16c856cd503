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
#include "plan/build_plan.h"
#include "plan/reference_check.h"
#include "toolkit/handles.h"

namespace lumbrel {

inline constexpr wchar_t kNotRunWord[] = L"未実行";
inline constexpr wchar_t kUpToDateWord[] = L"最新";
inline constexpr wchar_t kNotBuiltWord[] = L"中止";
// Why a project whose references do not match was not built.
inline constexpr wchar_t kReferencesMismatchedReason[] = L"参照が一致しません";
inline constexpr wchar_t kInterruptedWord[] = L"中断";
inline constexpr wchar_t kListOrderName[] = L"一覧の順";
inline constexpr wchar_t kDependencyOrderName[] = L"依存関係の順";
// Why a project was not started: its output, after these words.
inline constexpr wchar_t kReadOnlyOutputReason[] = L"出力ﾌｧｲﾙが読み取り専用です: ";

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

    // A project that ended at that time, with its outcome, exit code, seconds
    // and full path; under it why it was not started, what the builder's
    // windows said when the batch ended it, why its builder could not start,
    // its error text (control characters replaced) and what of it was left
    // out, or why it has none.
    void AddProject(const SYSTEMTIME& ended, const std::wstring& fullPath, const ProjectBuild& build);
    // A project that a stop left unbuilt.
    void AddNotRun(const std::wstring& fullPath);
    // A project left alone as up to date.
    void AddUpToDate(const std::wstring& fullPath);
    // A project not built since the dependency did not build.
    void AddNotBuilt(const std::wstring& fullPath, const std::wstring& dependencyPath);
    // A project not built since its references do not match what the projects
    // it depends on have built: one line under it for each.
    void AddReferencesMismatched(const std::wstring& fullPath, const std::vector<ReferenceMismatch>& mismatches);
    // A project whose build was still running when the window closed.
    void AddInterrupted(const SYSTEMTIME& at, const std::wstring& fullPath);
    // The totals, the end time and whether the batch was stopped.
    void Finish(const SYSTEMTIME& ended, bool stopped);
    // The totals and the end time of a batch that the window's end cut short.
    void FinishWindowClosed(const SYSTEMTIME& ended);

private:
    void WriteLine(const std::wstring& line);
    // Each line of text that is not empty, after the indent.
    void WriteIndented(const std::wstring& text, const wchar_t* indent);
    void WriteBytes(const std::string& bytes);
    void WriteTotals(const SYSTEMTIME& ended, const wchar_t* ending);

    std::wstring path_;
    std::vector<FileHandle> files_;
    std::string head_;  // the byte order mark and the first line, for a copy made before the first project
    bool pastHead_ = false;
    bool recordFailed_ = false;
    size_t built_ = 0, failed_ = 0, timedOut_ = 0, notRun_ = 0, upToDate_ = 0, notBuilt_ = 0,
           interrupted_ = 0;
};

}  // namespace lumbrel

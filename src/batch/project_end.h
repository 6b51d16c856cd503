// How a project of a batch ended, decided once where it happened, and the one
// table every writer takes its words from: the record, the JUnit report, the
// console's lines and totals, the window's status line, the timeline and the
// trace. A new way to end is a new kind, its row, and the place that decides it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/project_build.h"
#include "plan/reference_check.h"

namespace lumbrel {

inline constexpr wchar_t kNotRunWord[] = L"未実行";
inline constexpr wchar_t kUpToDateWord[] = L"最新";
inline constexpr wchar_t kNotBuiltWord[] = L"中止";
inline constexpr wchar_t kInterruptedWord[] = L"中断";
// Why a project whose references do not match was not built.
inline constexpr wchar_t kReferencesMismatchedReason[] = L"参照が一致しません";
// Why a project was not started: its output, after these words.
inline constexpr wchar_t kReadOnlyOutputReason[] = L"出力ﾌｧｲﾙが読み取り専用です: ";
// Why a project was not started: its output's path, which names a folder, after these words.
inline constexpr wchar_t kOutputIsFolderReason[] = L"出力ﾌｧｲﾙの場所がﾌｫﾙﾀﾞです: ";

// The window's status text after a project's path, as it ends.
inline constexpr wchar_t kBuildSucceededSuffix[] = L"のｺﾝﾊﾟｲﾙ 正常終了";
inline constexpr wchar_t kBuildFailedSuffix[] = L"のｺﾝﾊﾟｲﾙ 異常終了";
inline constexpr wchar_t kBuildEndedOnDialogSuffix[] = L"のｺﾝﾊﾟｲﾙ 異常終了 (ﾀﾞｲｱﾛｸﾞ)";
inline constexpr wchar_t kBuildTimedOutSuffix[] = L"のｺﾝﾊﾟｲﾙ 時間切れ";
inline constexpr wchar_t kBuildSkippedSuffix[] = L"のｺﾝﾊﾟｲﾙ 省略 (最新)";
inline constexpr wchar_t kBuildNotBuiltSuffix[] = L"のｺﾝﾊﾟｲﾙ 中止 (依存先が未完了)";
inline constexpr wchar_t kBuildReferencesMismatchedSuffix[] = L"のｺﾝﾊﾟｲﾙ 中止 (参照が一致しません)";

enum class EndKind {
    Built,                  // the builder ended with 0 (and, checked, wrote its output)
    Failed,                 // the builder ended with another code
    TimedOut,               // ended by the batch at its time limit
    EndedOnDialog,          // ended by the batch: its builder stood on a box
    OutputNotWritten,       // the builder said it built, its output is older than the build's start
    ReadOnlyOutput,         // not started: its output is read-only
    OutputIsFolder,         // not started: its output's path names a folder
    CouldNotStart,          // the system would not start the builder
    NoShortPath,            // no path the builder can be given
    UpToDate,               // left alone: its output is newer than what it is made from
    NotBuiltForDependency,  // what it waits on did not build
    ReferencesMismatched,   // its references name libraries its dependencies no longer build
    ArtifactMissing,        // what it uses of another job (/only) is not there: file
    RegistrationFailed,     // an output of another job it refers to could not be registered here (/register)
    NotRun,                 // a stop, or the window's end, came first
    Interrupted,            // still running when the window ended; its builder left running
};
inline constexpr size_t kEndKinds = static_cast<size_t>(EndKind::Interrupted) + 1;

struct ProjectEnd {
    EndKind kind = EndKind::Failed;
    // What the builder left (or, for a project that got none, an empty build).
    ProjectBuild build;
    // The batch position of the dependency that did not build.
    std::optional<size_t> dependency;
    std::vector<ReferenceMismatch> mismatches;
    // The file it names: the output (read-only, a folder, not written) or the
    // dependency's project file.
    std::wstring file;
    // The time limit that ended it, in seconds.
    std::uint32_t limitSeconds = 0;
    // The system's words for why the file could not be registered.
    std::wstring systemReason;
};

// An end that names nothing but its kind (up to date, not run, interrupted).
inline ProjectEnd EndOfKind(EndKind kind) {
    ProjectEnd end;
    end.kind = kind;
    return end;
}

// The column of the totals a kind counts in.
enum class EndColumn { Built, Failed, TimedOut, NotRun, UpToDate, NotBuilt, Interrupted };

// How a JUnit report shows it.
enum class ReportAs { Passed, Failed, Skipped };

// How the record's line of it starts.
enum class RecordShape {
    Build,     // time, word, exit code, seconds: a project whose builder was (or would have been) started
    Decided,   // "-" and the headline: decided without a builder
    Cut,       // time and word: its build was cut short
};

struct EndRow {
    EndKind kind;
    // "正常終了", "異常終了", ...: the record's, the console's and the timeline's word.
    const wchar_t* word;
    // The window's status text after the path; null: the status line is left as it is.
    const wchar_t* statusSuffix;
    ReportAs report;
    // The JUnit failure's type; null: the word.
    const wchar_t* reportType;
    EndColumn column;
    // Makes the run fail (LumbrelBatch's exit code, a JUnit failure).
    bool failed;
    // Its builder ran, or was to run: a bar in the timeline, not a mark.
    bool bar;
    RecordShape shape;
    // The record writes the reason in a line of its own under the project's.
    bool reasonLine;
    // Why, in the record's words; empty where the word says it all.
    std::wstring (*reason)(const ProjectEnd&);
    // What LumbrelBatch also writes on standard error after the path; null: nothing.
    std::wstring (*errorsLine)(const ProjectEnd&);
};

const EndRow& RowOf(EndKind kind);

// The row's reason for that end, or empty.
std::wstring EndReason(const ProjectEnd& end);
// The word, and the reason in brackets when there is one: "中止 (依存先が未完了: C:\A.vbp)".
std::wstring EndHeadline(const ProjectEnd& end);
// Why it failed, where people look (LumbrelBatch's line, the trace): the
// row's reason and, when the builder wrote any, the first line of its error
// text; empty for an end that is no failure.
std::wstring FailureReason(const ProjectEnd& end);
// The window's status text for the project: its path and the row's suffix;
// nothing where the row leaves the status line as it is.
std::optional<std::wstring> StatusTextOf(const std::wstring& fullPath, const ProjectEnd& end);
// LumbrelBatch's line for the project: "正常終了  12.3s  path", for a
// failure with its reason "異常終了 (終了ｺｰﾄﾞ 1: ...)  12.3s  path", for a
// project that got no builder "最新  -  path".
std::wstring ConsoleLineOf(const std::wstring& fullPath, const ProjectEnd& end);

// The text's lines that are not empty, on one line between " / ": a box's
// texts in a message attribute or a console line.
std::wstring OneLineText(const std::wstring& text);

// "12.3": the console line's seconds, whatever the locale.
std::wstring TenthsText(double seconds);

// The ends of a batch, counted once, by kind.
class BatchTotals {
public:
    void Add(EndKind kind) noexcept { ++byKind_[static_cast<size_t>(kind)]; }
    size_t Of(EndKind kind) const noexcept { return byKind_[static_cast<size_t>(kind)]; }
    size_t InColumn(EndColumn column) const noexcept;
    // Ends whose row fails the run.
    size_t Failures() const noexcept;
    // "正常終了 2、異常終了 1、時間切れ 0、未実行 0", then the columns a batch
    // as it always was does not have ("、最新 3", "、中止 1", "、中断 1") only where
    // there are any.
    std::wstring Text() const;

private:
    std::array<size_t, kEndKinds> byKind_{};
};

}  // namespace lumbrel

#include "batch/project_end.h"

#include <cmath>

namespace lumbrel {

namespace {

constexpr wchar_t kBuiltWord[] = L"正常終了";
constexpr wchar_t kFailedWord[] = L"異常終了";
constexpr wchar_t kTimedOutWord[] = L"時間切れ";

std::wstring NoReason(const ProjectEnd&) {
    return {};
}

std::wstring ExitCodeReason(const ProjectEnd& end) {
    return L"終了ｺｰﾄﾞ " + (end.build.exitCode ? ExitCodeText(*end.build.exitCode) : std::wstring(L"-"));
}

std::wstring LimitReason(const ProjectEnd& end) {
    return L"制限 " + std::to_wstring(end.limitSeconds) + L"秒で終了させました";
}

std::wstring DialogReason(const ProjectEnd& end) {
    return L"ﾀﾞｲｱﾛｸﾞ: " + OneLineText(end.build.windowText);
}

std::wstring DialogErrorsLine(const ProjectEnd& end) {
    return L"ﾀﾞｲｱﾛｸﾞで止まっていたため終了させました: " + OneLineText(end.build.windowText);
}

std::wstring NotWrittenReason(const ProjectEnd& end) {
    return L"出力ﾌｧｲﾙが更新されていません: " + end.file;
}

std::wstring ReadOnlyReason(const ProjectEnd& end) {
    return kReadOnlyOutputReason + end.file;
}

std::wstring FolderReason(const ProjectEnd& end) {
    return kOutputIsFolderReason + end.file;
}

// Decided where the builder was to start (BuilderLauncher).
std::wstring NotStartedReason(const ProjectEnd& end) {
    return end.build.notStarted;
}

std::wstring DependencyReason(const ProjectEnd& end) {
    return L"依存先が未完了: " + end.file;
}

std::wstring ArtifactReason(const ProjectEnd& end) {
    return L"他のｼﾞｮﾌﾞの出力がありません: " + end.file;
}

std::wstring RegistrationReason(const ProjectEnd& end) {
    return L"登録できません: " + end.file + L" (" + end.systemReason + L")";
}

std::wstring MismatchReason(const ProjectEnd&) {
    return kReferencesMismatchedReason;
}

// In the order of EndKind.
const EndRow kRows[] = {
    {EndKind::Built, kBuiltWord, kBuildSucceededSuffix, ReportAs::Passed, nullptr, EndColumn::Built, false, true,
     RecordShape::Build, false, NoReason, nullptr},
    {EndKind::Failed, kFailedWord, kBuildFailedSuffix, ReportAs::Failed, nullptr, EndColumn::Failed, true, true,
     RecordShape::Build, false, ExitCodeReason, nullptr},
    {EndKind::TimedOut, kTimedOutWord, kBuildTimedOutSuffix, ReportAs::Failed, nullptr, EndColumn::TimedOut, true,
     true, RecordShape::Build, false, LimitReason, nullptr},
    {EndKind::EndedOnDialog, kFailedWord, kBuildEndedOnDialogSuffix, ReportAs::Failed, nullptr, EndColumn::Failed,
     true, true, RecordShape::Build, false, DialogReason, DialogErrorsLine},
    {EndKind::OutputNotWritten, kFailedWord, kBuildFailedSuffix, ReportAs::Failed, nullptr, EndColumn::Failed, true,
     true, RecordShape::Build, true, NotWrittenReason, nullptr},
    {EndKind::ReadOnlyOutput, kFailedWord, kBuildFailedSuffix, ReportAs::Failed, nullptr, EndColumn::Failed, true,
     false, RecordShape::Build, true, ReadOnlyReason, ReadOnlyReason},
    {EndKind::OutputIsFolder, kFailedWord, kBuildFailedSuffix, ReportAs::Failed, nullptr, EndColumn::Failed, true,
     false, RecordShape::Build, true, FolderReason, FolderReason},
    {EndKind::CouldNotStart, kFailedWord, kBuildFailedSuffix, ReportAs::Failed, nullptr, EndColumn::Failed, true,
     true, RecordShape::Build, true, NotStartedReason, NotStartedReason},
    {EndKind::NoShortPath, kFailedWord, kBuildFailedSuffix, ReportAs::Failed, nullptr, EndColumn::Failed, true, true,
     RecordShape::Build, true, NotStartedReason, NotStartedReason},
    {EndKind::UpToDate, kUpToDateWord, kBuildSkippedSuffix, ReportAs::Skipped, nullptr, EndColumn::UpToDate, false,
     false, RecordShape::Decided, false, NoReason, nullptr},
    {EndKind::NotBuiltForDependency, kNotBuiltWord, kBuildNotBuiltSuffix, ReportAs::Skipped, nullptr,
     EndColumn::NotBuilt, false, false, RecordShape::Decided, false, DependencyReason, nullptr},
    // A failure, not a skip: the project itself is wrong (it names a library
    // its dependency no longer builds), and a server must show it red even
    // when everything else built.
    {EndKind::ReferencesMismatched, kNotBuiltWord, kBuildReferencesMismatchedSuffix, ReportAs::Failed,
     L"ReferenceMismatch", EndColumn::NotBuilt, true, false, RecordShape::Decided, false, MismatchReason, nullptr},
    // Failures too: another job's output that did not come, or a library the
    // agent cannot register, leaves this job's work undone whatever the
    // reason, and a server must not show it green. Only LumbrelBatch's jobs
    // (/only, /register) end so; the window's status line never sees them.
    {EndKind::ArtifactMissing, kNotBuiltWord, nullptr, ReportAs::Failed, L"MissingArtifact",
     EndColumn::NotBuilt, true, false, RecordShape::Decided, false, ArtifactReason, nullptr},
    {EndKind::RegistrationFailed, kNotBuiltWord, nullptr, ReportAs::Failed, L"RegistrationFailed",
     EndColumn::NotBuilt, true, false, RecordShape::Decided, false, RegistrationReason, nullptr},
    {EndKind::NotRun, kNotRunWord, nullptr, ReportAs::Skipped, nullptr, EndColumn::NotRun, false, false,
     RecordShape::Decided, false, NoReason, nullptr},
    {EndKind::Interrupted, kInterruptedWord, nullptr, ReportAs::Skipped, nullptr, EndColumn::Interrupted, false, true,
     RecordShape::Cut, false, NoReason, nullptr},
};
static_assert(std::size(kRows) == kEndKinds, "a row for every kind of end");

std::uint32_t Milliseconds(double seconds) {
    return seconds <= 0 ? 0 : static_cast<std::uint32_t>(std::lround(seconds * 1000.0));
}

}  // namespace

const EndRow& RowOf(EndKind kind) {
    return kRows[static_cast<size_t>(kind)];
}

std::wstring EndReason(const ProjectEnd& end) {
    return RowOf(end.kind).reason(end);
}

std::wstring EndHeadline(const ProjectEnd& end) {
    const std::wstring reason = EndReason(end);
    return RowOf(end.kind).word + (reason.empty() ? std::wstring() : L" (" + reason + L")");
}

std::wstring FailureReason(const ProjectEnd& end) {
    if (!RowOf(end.kind).failed) return {};
    std::wstring reason = EndReason(end);
    const std::wstring& text = end.build.errorText;
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find(L'\n', start);
        if (stop == std::wstring::npos) stop = text.size();
        std::wstring line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (!line.empty()) {
            reason += (reason.empty() ? L"" : L": ") + line;
            break;
        }
        start = stop + 1;
    }
    return reason;
}

std::optional<std::wstring> StatusTextOf(const std::wstring& fullPath, const ProjectEnd& end) {
    const wchar_t* suffix = RowOf(end.kind).statusSuffix;
    if (!suffix) return std::nullopt;
    return fullPath + suffix;
}

std::wstring ConsoleLineOf(const std::wstring& fullPath, const ProjectEnd& end) {
    const EndRow& row = RowOf(end.kind);
    if (row.shape == RecordShape::Decided) return EndHeadline(end) + L"  -  " + fullPath;
    const std::wstring reason = FailureReason(end);
    return row.word + (reason.empty() ? std::wstring() : L" (" + reason + L")") + L"  " +
           TenthsText(end.build.seconds) + L"s  " + fullPath;
}

std::wstring OneLineText(const std::wstring& text) {
    std::wstring line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring part = text.substr(start, end - start);
        if (!part.empty() && part.back() == L'\r') part.pop_back();
        if (!part.empty()) line += (line.empty() ? L"" : L" / ") + part;
        start = end + 1;
    }
    return line;
}

std::wstring TenthsText(double seconds) {
    const std::uint32_t tenths = (Milliseconds(seconds) + 50) / 100;
    return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10);
}

size_t BatchTotals::InColumn(EndColumn column) const noexcept {
    size_t count = 0;
    for (const EndRow& row : kRows) {
        if (row.column == column) count += Of(row.kind);
    }
    return count;
}

size_t BatchTotals::Failures() const noexcept {
    size_t count = 0;
    for (const EndRow& row : kRows) {
        if (row.failed) count += Of(row.kind);
    }
    return count;
}

std::wstring BatchTotals::Text() const {
    const auto part = [this](const wchar_t* word, EndColumn column) {
        return std::wstring(word) + L" " + std::to_wstring(InColumn(column));
    };
    std::wstring text = part(kBuiltWord, EndColumn::Built) + L"、" + part(kFailedWord, EndColumn::Failed) + L"、" +
                        part(kTimedOutWord, EndColumn::TimedOut) + L"、" + part(kNotRunWord, EndColumn::NotRun);
    const std::pair<const wchar_t*, EndColumn> added[] = {{kUpToDateWord, EndColumn::UpToDate},
                                                          {kNotBuiltWord, EndColumn::NotBuilt},
                                                          {kInterruptedWord, EndColumn::Interrupted}};
    for (const auto& [word, column] : added) {
        if (InColumn(column) > 0) text += L"、" + part(word, column);
    }
    return text;
}

}  // namespace lumbrel

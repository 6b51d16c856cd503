#include "console/junit_report_file.h"

#include <algorithm>
#include <map>

#include "batch/project_build.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

// The longest a change waits for its write.
constexpr std::uint32_t kMostUnwrittenMs = 1000;
// The reports whose timers run, by the timer's id: a thread timer's callback
// gets no context of its own.
std::map<UINT_PTR, JUnitReportFile*>& TimedReports() {
    static std::map<UINT_PTR, JUnitReportFile*> reports;
    return reports;
}

void CALLBACK OnReportTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = TimedReports().find(id);
    if (found == TimedReports().end()) return;
    // Once: another is set if the write is not due yet.
    JUnitReportFile* report = found->second;
    KillTimer(nullptr, id);
    TimedReports().erase(found);
    report->TimerEnded(id);
    report->WriteWhenDue();
}
// The most of a builder's error text a failure carries. The report is written
// whole again after each project, so hundreds of failures with a megabyte each
// would cost that much memory and rewriting every time; the beginning says
// what went wrong, and the batch record keeps the rest.
constexpr size_t kMostFailureTextChars = 64 * 1024;

// The failure's text: the error text up to the limit, cut between characters,
// and a line saying what was left out, here or already by the record.
std::wstring FailureText(const ProjectEnd& end) {
    if (!end.mismatches.empty()) {
        std::wstring text;
        for (const ReferenceMismatch& mismatch : end.mismatches) text += MismatchText(mismatch) + L"\n";
        return text;
    }
    const ProjectBuild& build = end.build;
    std::wstring text = build.errorText;
    std::wstring leftOut;
    if (text.size() > kMostFailureTextChars) {
        size_t keep = kMostFailureTextChars;
        if (IS_LOW_SURROGATE(text[keep])) --keep;
        leftOut = L"(ｴﾗｰ内容は先頭の " + std::to_wstring(keep) + L" 文字だけを載せました。残りの " +
                  std::to_wstring(text.size() - keep) + L" 文字はﾋﾞﾙﾄﾞﾛｸﾞにあります)";
        text.resize(keep);
    } else if (build.errorBytesLeftOut > 0) {
        leftOut = L"(ｴﾗｰ内容は先頭の 1 MB だけを記録しました。残りの " +
                  std::to_wstring(build.errorBytesLeftOut) + L"ﾊﾞｲﾄは省略しました)";
    }
    if (!leftOut.empty()) {
        if (!text.empty() && text.back() != L'\n') text += L"\r\n";
        text += leftOut;
    }
    // Why, as the record has it under the project, and what its windows said
    // when it was ended, before the builder's own words.
    std::wstring head;
    if (RowOf(end.kind).reasonLine) head += EndReason(end) + L"\r\n";
    head += build.windowText;
    return head + text;
}

std::uint32_t Milliseconds(double seconds) {
    return seconds <= 0 ? 0 : static_cast<std::uint32_t>(seconds * 1000.0 + 0.5);
}

// The class of a project directly in the directory: its last name, or the
// drive letter of a drive's root, with nothing Jenkins would split at.
std::wstring DirectoryClassName(const std::wstring& base) {
    std::wstring path = base;
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    std::wstring name = FileNameOf(path);
    if (name.size() == 2 && name[1] == L':') name.pop_back();
    for (wchar_t& c : name) {
        if (c == L'.') c = L'_';
    }
    return name.empty() ? std::wstring(L"_") : name;
}

JUnitCase CaseFor(const std::wstring& fullPath, const std::wstring& base) {
    JUnitCase testCase;
    testCase.name = fullPath.substr(std::min(base.size(), fullPath.size()));
    const size_t folderEnd = testCase.name.rfind(L'\\');
    testCase.classname =
        folderEnd == std::wstring::npos ? DirectoryClassName(base) : testCase.name.substr(0, folderEnd);
    // Jenkins takes what follows the classname's last dot for the class and the
    // rest for the package: a folder "App.Client" would split the tree there.
    std::replace(testCase.classname.begin(), testCase.classname.end(), L'.', L'_');
    return testCase;
}

}  // namespace

JUnitCase NotRunCase(const std::wstring& fullPath, const std::wstring& base) {
    JUnitCase testCase = CaseFor(fullPath, base);
    testCase.result = JUnitCase::Result::Skipped;
    testCase.message = kNotRunWord;
    return testCase;
}

JUnitCase EndedCase(const std::wstring& fullPath, const std::wstring& base, const ProjectEnd& end) {
    JUnitCase testCase = CaseFor(fullPath, base);
    const EndRow& row = RowOf(end.kind);
    if (row.shape == RecordShape::Build) testCase.milliseconds = Milliseconds(end.build.seconds);
    switch (row.report) {
        case ReportAs::Passed:
            return testCase;
        case ReportAs::Skipped:
            testCase.result = JUnitCase::Result::Skipped;
            testCase.message = EndHeadline(end);
            return testCase;
        case ReportAs::Failed:
            break;
    }
    testCase.result = JUnitCase::Result::Failed;
    testCase.type = row.reportType ? row.reportType : row.word;
    testCase.message = EndHeadline(end);
    testCase.text = FailureText(end);
    return testCase;
}

JUnitReportFile::JUnitReportFile(std::wstring path, JUnitSuite suite,
                                 const std::vector<std::wstring>& fullPaths, const std::wstring& base,
                                 Services& services, TextOutput& errors)
    : path_(std::move(path)),
      base_(base),
      fullPaths_(fullPaths),
      suite_(std::move(suite)),
      services_(services),
      errors_(errors) {
    suite_.cases.clear();
    for (const std::wstring& fullPath : fullPaths) {
        suite_.cases.push_back(NotRunCase(fullPath, base));
    }
    Write(0);
}

JUnitReportFile::~JUnitReportFile() {
    StopTimer();
}

void JUnitReportFile::ProjectEnded(size_t index, const ProjectEnd& end, std::uint32_t elapsedMilliseconds) {
    if (index >= suite_.cases.size()) return;
    suite_.cases[index] = EndedCase(fullPaths_[index], base_, end);
    // A builder ran: the build took a while, and the report is worth its write.
    if (end.build.exitCode) {
        Write(elapsedMilliseconds);
    } else {
        Changed(elapsedMilliseconds);
    }
}

bool JUnitReportFile::Finish(std::uint32_t elapsedMilliseconds) {
    const DWORD error = Write(elapsedMilliseconds);
    if (error == 0) return true;
    errors_.WriteLine(L"JUnit ﾚﾎﾟｰﾄを書けませんでした: " + path_ + L" (" + SystemMessage(error) + L")");
    return false;
}

void JUnitReportFile::Changed(std::uint32_t elapsedMilliseconds) {
    unwritten_ = true;
    unwrittenElapsed_ = elapsedMilliseconds;
    WriteWhenDue();
}

void JUnitReportFile::WriteWhenDue() {
    if (!unwritten_) return;
    const std::uint32_t since = services_.TickCount() - lastWriteTick_;
    if (since >= kMostUnwrittenMs) {
        Write(unwrittenElapsed_);
        return;
    }
    // Once, for the rest of the second; a later change rides on the same write.
    if (timer_ != 0) return;
    timer_ = SetTimer(nullptr, 0, kMostUnwrittenMs - since, &OnReportTimer);
    if (timer_ != 0) TimedReports()[timer_] = this;
}

void JUnitReportFile::TimerEnded(UINT_PTR id) {
    if (timer_ == id) timer_ = 0;
}

void JUnitReportFile::StopTimer() {
    if (timer_ == 0) return;
    KillTimer(nullptr, timer_);
    TimedReports().erase(timer_);
    timer_ = 0;
}

DWORD JUnitReportFile::Write(std::uint32_t elapsedMilliseconds) {
    StopTimer();
    unwritten_ = false;
    suite_.milliseconds = elapsedMilliseconds;
    const DWORD error = ReplaceFileWith(path_, JUnitXml(suite_));
    lastWriteTick_ = services_.TickCount();
    if (error == 0) return 0;
    // Said once while the run goes on; the last write says it again if it fails too.
    if (!failureSaid_) {
        failureSaid_ = true;
        errors_.WriteLine(L"JUnit ﾚﾎﾟｰﾄを書けません: " + path_ + L" (" + SystemMessage(error) +
                          L")。ﾋﾞﾙﾄﾞは続け、この後も書き直しを試みます。");
    }
    // Tried again a second later, with or without another project: a reader
    // that holds the file open for a moment (a build server's) refuses the
    // move over it, and a change that ended the run's projects would be lost.
    Changed(elapsedMilliseconds);
    return error;
}

}  // namespace lumbrel

#include "console/junit_report_file.h"

#include <map>

#include "batch/batch_record.h"
#include "batch/command_line_paths.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

// "未実行", as the console's line and the record say it.
constexpr wchar_t kNotRunMessage[] = L"未実行";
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
// The longest short path a builder's buffer takes.
constexpr size_t kMostShortPath = 255;
// The most of a builder's error text a failure carries. The report is written
// whole again after each project, so hundreds of failures with a megabyte each
// would cost that much memory and rewriting every time; the beginning says
// what went wrong, and the batch record keeps the rest.
constexpr size_t kMostFailureTextChars = 64 * 1024;

// The failure's text: the error text up to the limit, cut between characters,
// and a line saying what was left out, here or already by the record.
std::wstring FailureText(const ProjectBuild& build) {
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
    // Why it was not started, and what its windows said when it was ended, before the builder's own words.
    std::wstring head;
    if (!build.readOnlyOutput.empty()) head += kReadOnlyOutputReason + build.readOnlyOutput + L"\r\n";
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
    const size_t slash = path.rfind(L'\\');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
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
    return testCase;
}

}  // namespace

JUnitCase NotRunCase(const std::wstring& fullPath, const std::wstring& base) {
    JUnitCase testCase = CaseFor(fullPath, base);
    testCase.result = JUnitCase::Result::Skipped;
    testCase.message = kNotRunMessage;
    return testCase;
}

JUnitCase EndedCase(const std::wstring& fullPath, const std::wstring& base, const ProjectBuild& build,
                    const BuildOptions& options) {
    JUnitCase testCase = CaseFor(fullPath, base);
    testCase.milliseconds = Milliseconds(build.seconds);
    if (build.outcome == BuildOutcome::Built) return testCase;
    testCase.result = JUnitCase::Result::Failed;
    testCase.type = OutcomeWord(build.outcome);
    if (build.outcome == BuildOutcome::TimedOut) {
        testCase.message = testCase.type + L" (制限 " +
                           std::to_wstring(options.timeLimitSeconds.value_or(0)) + L"秒で終了させました)";
    } else if (build.endedOnDialog) {
        testCase.message = testCase.type + L" (ﾀﾞｲｱﾛｸﾞ: " + OneLineText(build.windowText) + L")";
    } else if (!build.readOnlyOutput.empty()) {
        testCase.message = testCase.type + L" (" + kReadOnlyOutputReason + build.readOnlyOutput + L")";
    } else if (!build.staleOutput.empty()) {
        testCase.message = testCase.type + L" (出力ﾌｧｲﾙが更新されていません: " + build.staleOutput + L")";
    } else if (build.exitCode) {
        testCase.message = testCase.type + L" (終了ｺｰﾄﾞ " + ExitCodeText(*build.exitCode) + L")";
    } else {
        testCase.message = testCase.type + L" (" + WhyNotStarted(fullPath, build.startError) + L")";
    }
    testCase.text = FailureText(build);
    return testCase;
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

std::wstring WhyNotStarted(const std::wstring& fullPath, std::uint32_t startError) {
    if (startError != 0) return L"ﾋﾞﾙﾀﾞを起動できません: " + SystemMessage(startError);
    // A name the system trims when it opens a path: the file is there, yet
    // no program reaches it by that path.
    const size_t root = RootLength(fullPath);
    for (size_t start = root; start < fullPath.size();) {
        size_t end = fullPath.find(L'\\', start);
        if (end == std::wstring::npos) end = fullPath.size();
        const std::wstring name = fullPath.substr(start, end - start);
        if (!name.empty() && (name.back() == L' ' || name.back() == L'.')) {
            return std::wstring(end == fullPath.size() ? L"ﾌｧｲﾙ名" : L"ﾌｫﾙﾀﾞ名") + L" \"" + name + L"\" が" +
                   (name.back() == L' ' ? L"空白" : L"ﾋﾟﾘｵﾄﾞ") +
                   L"で終わっているため、ﾋﾞﾙﾀﾞにﾊﾟｽを渡せません。名前を変えてください";
        }
        start = end + 1;
    }
    const std::wstring asked = LongPathForm(fullPath);
    const DWORD needed = GetShortPathNameW(asked.c_str(), nullptr, 0);
    if (needed == 0) {
        return L"短いﾊﾟｽ (8.3 形式) を得られません: " + SystemMessage(GetLastError());
    }
    if (!ShortPathOf(fullPath)) {
        std::wstring buffer(needed, L'\0');
        const DWORD length = GetShortPathNameW(asked.c_str(), buffer.data(), needed);
        buffer.resize(length < needed ? length : 0);
        return L"短いﾊﾟｽが " + std::to_wstring(PlainPathForm(buffer).size()) +
               L" 文字あり、ﾋﾞﾙﾀﾞに渡せるのは " + std::to_wstring(kMostShortPath) +
               L" 文字までです。浅いﾌｫﾙﾀﾞに移してください";
    }
    return L"ﾋﾞﾙﾀﾞを起動できません";
}

JUnitReportFile::JUnitReportFile(std::wstring path, JUnitSuite suite,
                                 const std::vector<std::wstring>& fullPaths, const std::wstring& base,
                                 const BuildOptions& options, Services& services, TextOutput& errors)
    : path_(std::move(path)),
      base_(base),
      fullPaths_(fullPaths),
      suite_(std::move(suite)),
      options_(options),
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

void JUnitReportFile::ProjectEnded(size_t index, const ProjectBuild& build,
                                   std::uint32_t elapsedMilliseconds) {
    if (index >= suite_.cases.size()) return;
    suite_.cases[index] = EndedCase(fullPaths_[index], base_, build, options_);
    // A builder ran: the build took a while, and the report is worth its write.
    if (build.exitCode) {
        Write(elapsedMilliseconds);
    } else {
        Changed(elapsedMilliseconds);
    }
}

void JUnitReportFile::ProjectSkipped(size_t index, const std::wstring& message,
                                     std::uint32_t elapsedMilliseconds) {
    if (index >= suite_.cases.size()) return;
    suite_.cases[index] = NotRunCase(fullPaths_[index], base_);
    suite_.cases[index].message = message;
    Changed(elapsedMilliseconds);
}

void JUnitReportFile::ProjectFailed(size_t index, const std::wstring& message, const std::wstring& type,
                                    const std::wstring& text, std::uint32_t elapsedMilliseconds) {
    if (index >= suite_.cases.size()) return;
    suite_.cases[index] = NotRunCase(fullPaths_[index], base_);
    suite_.cases[index].result = JUnitCase::Result::Failed;
    suite_.cases[index].message = message;
    suite_.cases[index].type = type;
    suite_.cases[index].text = text;
    Write(elapsedMilliseconds);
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

#include "batch/batch_record.h"

#include <shlobj.h>

#include <cstdio>

#include "plan/plan_lines.h"
#include "toolkit/encoding.h"
#include "toolkit/find_first.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

constexpr wchar_t kFolderName[] = L"Lumbrel";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// Two batches seldom start in one second; this many never do.
constexpr int kMostSuffixes = 100;

std::wstring TimeText(const SYSTEMTIME& at) {
    wchar_t text[32];
    swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", at.wYear, at.wMonth, at.wDay, at.wHour, at.wMinute,
             at.wSecond);
    return text;
}

std::wstring SecondsText(double seconds) {
    wchar_t text[32];
    swprintf(text, 32, L"%.1f秒", seconds);
    return text;
}

std::wstring LimitText(const BuildOptions& options) {
    const std::uint32_t seconds = options.timeLimitSeconds.value_or(0);
    return seconds > 0 ? L"制限 " + std::to_wstring(seconds) + L"秒" : std::wstring(L"制限なし");
}

// A line of the builder's text as the record can carry it: what a text file
// cannot hold replaced as the JUnit report replaces it, and a carriage return
// that ends no line too.
std::wstring PrintableLine(std::wstring line) {
    for (wchar_t& c : line) c = c == L'\r' ? L'\xFFFD' : Printable(c);
    return line;
}

}  // namespace

SYSTEMTIME LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

std::wstring BatchRecordFolder() {
    wchar_t localData[MAX_PATH] = {};
    std::wstring base;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localData)) &&
        localData[0] != L'\0') {
        base = localData;
    } else {
        base = TemporaryFolder();
    }
    return WithTrailingBackslash(base) + kFolderName;
}

std::optional<std::wstring> LatestBatchRecord(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const std::wstring prefix = WithTrailingBackslash(folder);
    FindHandle search = FindFirstBasic(prefix + L"batch-*.log", found);
    if (!search) return std::nullopt;
    std::optional<std::wstring> latest;
    FILETIME latestTime{};
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!latest || CompareFileTime(&found.ftLastWriteTime, &latestTime) > 0) {
            latest = prefix + found.cFileName;
            latestTime = found.ftLastWriteTime;
        }
    } while (FindNextFileW(search.get(), &found));
    return latest;
}

std::wstring BatchRecordName(const SYSTEMTIME& start, int suffix) {
    wchar_t name[64];
    swprintf(name, 64, L"batch-%04u%02u%02u-%02u%02u%02u", start.wYear, start.wMonth, start.wDay, start.wHour,
             start.wMinute, start.wSecond);
    std::wstring text = name;
    if (suffix > 1) text += L"-" + std::to_wstring(suffix);
    return text + L".log";
}

BatchRecord::BatchRecord(const std::wstring& folder, const SYSTEMTIME& start, const BuildOptions& options,
                         size_t projectCount, const std::wstring& orderName) {
    CreateDirectoryW(folder.c_str(), nullptr);  // most often there already
    const std::wstring prefix = WithTrailingBackslash(folder);
    for (int suffix = 1; suffix <= kMostSuffixes; ++suffix) {
        const std::wstring candidate = prefix + BatchRecordName(start, suffix);
        FileHandle file(CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            path_ = candidate;
            files_.push_back(std::move(file));
            break;
        }
        // Only a name already taken is worth another try.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    recordFailed_ = path_.empty();
    head_ = kByteOrderMark +
            ToUtf8(TimeText(start) + L"  開始  ﾋﾞﾙﾀﾞ " + options.builderPath + L"  " +
                   std::to_wstring(projectCount) + L"個のﾌﾟﾛｼﾞｪｸﾄ  " + LimitText(options) +
                   (orderName.empty() ? std::wstring() : L"  ﾋﾞﾙﾄﾞ順 " + orderName)) +
            "\r\n";
    WriteBytes(head_);
}

void BatchRecord::AddPlan(const BuildPlan& plan) {
    // As LumbrelBatch.exe's /plan lists it, indented under the start.
    for (const std::wstring& line : PlanLines(plan)) WriteLine(L"    " + line);
}

bool BatchRecord::AlsoWriteTo(const std::wstring& path) {
    if (pastHead_) return false;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD done = 0;
    const bool wrote =
        WriteFile(file.get(), head_.data(), static_cast<DWORD>(head_.size()), &done, nullptr) &&
        done == head_.size();
    files_.push_back(std::move(file));
    return wrote;
}

void BatchRecord::AddEnd(const SYSTEMTIME& ended, const std::wstring& fullPath, const ProjectEnd& end) {
    const EndRow& row = RowOf(end.kind);
    if (row.shape == RecordShape::Decided) {
        WriteLine(L"-  " + EndHeadline(end) + L"  " + fullPath);
        for (const ReferenceMismatch& mismatch : end.mismatches) WriteLine(L"    " + MismatchText(mismatch));
        return;
    }
    if (row.shape == RecordShape::Cut) {
        WriteLine(TimeText(ended) + L"  " + row.word + L"  " + fullPath);
        return;
    }
    const ProjectBuild& build = end.build;
    const std::wstring exitCode = build.exitCode ? ExitCodeText(*build.exitCode) : L"-";
    WriteLine(TimeText(ended) + L"  " + row.word + L"  終了ｺｰﾄﾞ " + exitCode + L"  " + SecondsText(build.seconds) +
              L"  " + fullPath);
    if (row.reasonLine) WriteLine(L"    " + EndReason(end));
    // What its windows said when it was ended, first: most often why it stood still.
    if (!build.windowText.empty()) {
        WriteLine(end.kind == EndKind::EndedOnDialog ? L"    ﾀﾞｲｱﾛｸﾞで止まっていたため終了させました:"
                                                     : L"    終了させたときに表示されていたｳｨﾝﾄﾞｳ:");
        WriteIndented(build.windowText, L"        ");
    }
    if (!build.errorTextMissing.empty()) WriteLine(L"    ｴﾗｰ内容を記録できません: " + build.errorTextMissing);
    // The builder's own lines, indented under the project they belong to.
    WriteIndented(build.errorText, L"    ");
    if (build.errorBytesLeftOut > 0)
        WriteLine(L"    (ｴﾗｰ内容は先頭の 1 MB だけを記録しました。残りの " +
                  std::to_wstring(build.errorBytesLeftOut) + L"ﾊﾞｲﾄは省略しました)");
    if (build.outsideJob)
        WriteLine(L"    ﾋﾞﾙﾀﾞを専用のｼﾞｮﾌﾞに入れられませんでした (終了させるときはﾋﾞﾙﾀﾞだけを終了します)");
}

void BatchRecord::AddNotice(const SYSTEMTIME& at, const std::wstring& text) {
    WriteLine(TimeText(at) + L"  " + text);
}

void BatchRecord::Finish(const SYSTEMTIME& ended, const BatchTotals& totals, bool stopped) {
    WriteTotals(ended, totals, stopped ? L"  停止されました" : L"  最後まで実行しました");
}

void BatchRecord::FinishWindowClosed(const SYSTEMTIME& ended, const BatchTotals& totals) {
    WriteTotals(ended, totals, L"  ｳｨﾝﾄﾞｳが閉じられたため中断しました");
}

void BatchRecord::WriteTotals(const SYSTEMTIME& ended, const BatchTotals& totals, const wchar_t* ending) {
    WriteLine(TimeText(ended) + L"  終了  " + totals.Text() + ending);
}

void BatchRecord::WriteIndented(const std::wstring& text, const wchar_t* indent) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (!line.empty()) WriteLine(indent + PrintableLine(std::move(line)));
        start = end + 1;
    }
}

void BatchRecord::WriteLine(const std::wstring& line) {
    pastHead_ = true;
    WriteBytes(ToUtf8(line) + "\r\n");
}

void BatchRecord::WriteBytes(const std::string& bytes) {
    for (size_t i = 0; i < files_.size(); ++i) {
        DWORD done = 0;
        const bool wrote =
            WriteFile(files_[i].get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
            done == bytes.size();
        // The first file is the record itself whenever it was made.
        if (!wrote && i == 0 && !path_.empty()) recordFailed_ = true;
    }
}

}  // namespace lumbrel

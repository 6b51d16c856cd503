// Every kind of end, as each writer says it: the record's lines, the window's
// status text, the JUnit case, LumbrelBatch's line and its standard error,
// and the totals, all from the one table.
#include "batch/project_end.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "batch/batch_record.h"
#include "console/junit_report_file.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

using Texts = std::vector<std::wstring>;

constexpr wchar_t kPath[] = L"C:\\Src\\App.vbp";
constexpr wchar_t kOutput[] = L"C:\\Src\\bin\\App.exe";
constexpr wchar_t kDependency[] = L"C:\\Src\\Base.vbp";

ProjectEnd Ended(EndKind kind, std::optional<std::uint32_t> exitCode = std::nullopt) {
    ProjectEnd end = EndOfKind(kind);
    end.build.exitCode = exitCode;
    end.build.seconds = 12.34;
    return end;
}

// The record's lines for one end, each line's time as "T".
Texts RecordedLines(const ProjectEnd& end) {
    const test::TempTree tree;
    BuildOptions options;
    options.builderPath = L"C:\\VB\\VB32.EXE";
    Texts lines;
    {
        BatchRecord record(tree.Path(L"Records"), LocalNow(), options, 1);
        record.AddEnd(LocalNow(), kPath, end);
        std::string bytes = test::ReadBytes(record.Path());
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        for (size_t at = 0; at < bytes.size();) {
            const size_t end = bytes.find("\r\n", at);
            lines.push_back(FromUtf8(bytes.substr(at, end - at)));
            at = end == std::string::npos ? bytes.size() : end + 2;
        }
    }
    lines.erase(lines.begin());  // the start's line
    const std::wregex time(L"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
    for (std::wstring& line : lines) line = std::regex_replace(line, time, L"T");
    return lines;
}

TEST(ProjectEndTable, EveryKindIsSaidAlikeByEveryWriter) {
    // The builder's own words start on its error file's second line.
    ProjectEnd failed = Ended(EndKind::Failed, 1);
    failed.build.errorText = L"\r\nForm1.frm(12): 変数が定義されていません\r\nmore\r\n";
    ProjectEnd timedOut = Ended(EndKind::TimedOut);
    timedOut.limitSeconds = 60;
    ProjectEnd onDialog = Ended(EndKind::EndedOnDialog);
    onDialog.build.windowText = L"Microsoft Visual Basic\r\nFile not found\r\n";
    ProjectEnd notWritten = Ended(EndKind::OutputNotWritten, 0);
    notWritten.file = kOutput;
    ProjectEnd readOnly = EndOfKind(EndKind::ReadOnlyOutput);
    readOnly.file = kOutput;
    ProjectEnd folder = EndOfKind(EndKind::OutputIsFolder);
    folder.file = kOutput;
    ProjectEnd couldNotStart = Ended(EndKind::CouldNotStart);
    couldNotStart.build.notStarted = L"ﾋﾞﾙﾀﾞを起動できません: no such file";
    ProjectEnd noShortPath = Ended(EndKind::NoShortPath);
    noShortPath.build.notStarted = L"短いﾊﾟｽ (8.3 形式) を得られません: gone";
    ProjectEnd notBuilt = EndOfKind(EndKind::NotBuiltForDependency);
    notBuilt.dependency = 0;
    notBuilt.file = kDependency;
    ProjectEnd mismatched = EndOfKind(EndKind::ReferencesMismatched);
    mismatched.mismatches = {{L"Base.dll", L"{A}#1.0", L"{B}#1.0"}};
    const std::wstring mismatch = MismatchText(mismatched.mismatches[0]);
    ProjectEnd artifactMissing = EndOfKind(EndKind::ArtifactMissing);
    artifactMissing.file = L"C:\\Src\\bin\\Base.dll";
    ProjectEnd unregistered = EndOfKind(EndKind::RegistrationFailed);
    unregistered.file = L"C:\\Src\\bin\\Base.dll";
    unregistered.systemReason = L"DllRegisterServer がありません";
    const std::wstring path = kPath;
    const std::wstring output = kOutput;

    const struct Case {
        ProjectEnd end;
        Texts record;
        const wchar_t* status;  // after the path; null: the status line is left alone
        JUnitCase::Result result;
        std::wstring type;
        std::wstring message;
        std::wstring console;
        std::wstring errors;  // after "path: "; empty: nothing on standard error
    } cases[] = {
        {Ended(EndKind::Built, 0), {L"T  正常終了  終了ｺｰﾄﾞ 0  12.3秒  " + path}, L"のｺﾝﾊﾟｲﾙ 正常終了",
         JUnitCase::Result::Passed, L"", L"", L"正常終了  12.3s  " + path, L""},
        {failed, {L"T  異常終了  終了ｺｰﾄﾞ 1  12.3秒  " + path, L"    Form1.frm(12): 変数が定義されていません", L"    more"},
         L"のｺﾝﾊﾟｲﾙ 異常終了", JUnitCase::Result::Failed, L"異常終了", L"異常終了 (終了ｺｰﾄﾞ 1)",
         L"異常終了 (終了ｺｰﾄﾞ 1: Form1.frm(12): 変数が定義されていません)  12.3s  " + path, L""},
        {timedOut, {L"T  時間切れ  終了ｺｰﾄﾞ -  12.3秒  " + path}, L"のｺﾝﾊﾟｲﾙ 時間切れ", JUnitCase::Result::Failed,
         L"時間切れ", L"時間切れ (制限 60秒で終了させました)",
         L"時間切れ (制限 60秒で終了させました)  12.3s  " + path, L""},
        {onDialog,
         {L"T  異常終了  終了ｺｰﾄﾞ -  12.3秒  " + path, L"    ﾀﾞｲｱﾛｸﾞで止まっていたため終了させました:",
          L"        Microsoft Visual Basic", L"        File not found"},
         L"のｺﾝﾊﾟｲﾙ 異常終了 (ﾀﾞｲｱﾛｸﾞ)", JUnitCase::Result::Failed, L"異常終了",
         L"異常終了 (ﾀﾞｲｱﾛｸﾞ: Microsoft Visual Basic / File not found)",
         L"異常終了 (ﾀﾞｲｱﾛｸﾞ: Microsoft Visual Basic / File not found)  12.3s  " + path,
         L"ﾀﾞｲｱﾛｸﾞで止まっていたため終了させました: Microsoft Visual Basic / File not found"},
        {notWritten,
         {L"T  異常終了  終了ｺｰﾄﾞ 0  12.3秒  " + path, L"    出力ﾌｧｲﾙが更新されていません: " + output},
         L"のｺﾝﾊﾟｲﾙ 異常終了", JUnitCase::Result::Failed, L"異常終了",
         L"異常終了 (出力ﾌｧｲﾙが更新されていません: " + output + L")",
         L"異常終了 (出力ﾌｧｲﾙが更新されていません: " + output + L")  12.3s  " + path, L""},
        {readOnly, {L"T  異常終了  終了ｺｰﾄﾞ -  0.0秒  " + path, L"    出力ﾌｧｲﾙが読み取り専用です: " + output},
         L"のｺﾝﾊﾟｲﾙ 異常終了", JUnitCase::Result::Failed, L"異常終了",
         L"異常終了 (出力ﾌｧｲﾙが読み取り専用です: " + output + L")",
         L"異常終了 (出力ﾌｧｲﾙが読み取り専用です: " + output + L")  0.0s  " + path,
         L"出力ﾌｧｲﾙが読み取り専用です: " + output},
        {folder, {L"T  異常終了  終了ｺｰﾄﾞ -  0.0秒  " + path, L"    出力ﾌｧｲﾙの場所がﾌｫﾙﾀﾞです: " + output},
         L"のｺﾝﾊﾟｲﾙ 異常終了", JUnitCase::Result::Failed, L"異常終了",
         L"異常終了 (出力ﾌｧｲﾙの場所がﾌｫﾙﾀﾞです: " + output + L")",
         L"異常終了 (出力ﾌｧｲﾙの場所がﾌｫﾙﾀﾞです: " + output + L")  0.0s  " + path,
         L"出力ﾌｧｲﾙの場所がﾌｫﾙﾀﾞです: " + output},
        {couldNotStart,
         {L"T  異常終了  終了ｺｰﾄﾞ -  12.3秒  " + path, L"    ﾋﾞﾙﾀﾞを起動できません: no such file"},
         L"のｺﾝﾊﾟｲﾙ 異常終了", JUnitCase::Result::Failed, L"異常終了",
         L"異常終了 (ﾋﾞﾙﾀﾞを起動できません: no such file)",
         L"異常終了 (ﾋﾞﾙﾀﾞを起動できません: no such file)  12.3s  " + path,
         L"ﾋﾞﾙﾀﾞを起動できません: no such file"},
        {noShortPath,
         {L"T  異常終了  終了ｺｰﾄﾞ -  12.3秒  " + path, L"    短いﾊﾟｽ (8.3 形式) を得られません: gone"},
         L"のｺﾝﾊﾟｲﾙ 異常終了", JUnitCase::Result::Failed, L"異常終了",
         L"異常終了 (短いﾊﾟｽ (8.3 形式) を得られません: gone)",
         L"異常終了 (短いﾊﾟｽ (8.3 形式) を得られません: gone)  12.3s  " + path,
         L"短いﾊﾟｽ (8.3 形式) を得られません: gone"},
        {EndOfKind(EndKind::UpToDate), {L"-  最新  " + path}, L"のｺﾝﾊﾟｲﾙ 省略 (最新)", JUnitCase::Result::Skipped,
         L"", L"最新", L"最新  -  " + path, L""},
        {notBuilt, {L"-  中止 (依存先が未完了: C:\\Src\\Base.vbp)  " + path}, L"のｺﾝﾊﾟｲﾙ 中止 (依存先が未完了)",
         JUnitCase::Result::Skipped, L"", L"中止 (依存先が未完了: C:\\Src\\Base.vbp)",
         L"中止 (依存先が未完了: C:\\Src\\Base.vbp)  -  " + path, L""},
        {mismatched, {L"-  中止 (参照が一致しません)  " + path, L"    " + mismatch},
         L"のｺﾝﾊﾟｲﾙ 中止 (参照が一致しません)", JUnitCase::Result::Failed, L"ReferenceMismatch",
         L"中止 (参照が一致しません)", L"中止 (参照が一致しません)  -  " + path, L""},
        {artifactMissing, {L"-  中止 (他のｼﾞｮﾌﾞの出力がありません: C:\\Src\\bin\\Base.dll)  " + path}, nullptr,
         JUnitCase::Result::Failed, L"MissingArtifact", L"中止 (他のｼﾞｮﾌﾞの出力がありません: C:\\Src\\bin\\Base.dll)",
         L"中止 (他のｼﾞｮﾌﾞの出力がありません: C:\\Src\\bin\\Base.dll)  -  " + path, L""},
        {unregistered,
         {L"-  中止 (登録できません: C:\\Src\\bin\\Base.dll (DllRegisterServer がありません))  " + path}, nullptr,
         JUnitCase::Result::Failed, L"RegistrationFailed",
         L"中止 (登録できません: C:\\Src\\bin\\Base.dll (DllRegisterServer がありません))",
         L"中止 (登録できません: C:\\Src\\bin\\Base.dll (DllRegisterServer がありません))  -  " + path, L""},
        {EndOfKind(EndKind::NotRun), {L"-  未実行  " + path}, nullptr, JUnitCase::Result::Skipped, L"", L"未実行",
         L"未実行  -  " + path, L""},
        {EndOfKind(EndKind::Interrupted), {L"T  中断  " + path}, nullptr, JUnitCase::Result::Skipped, L"", L"中断",
         L"中断  0.0s  " + path, L""},
    };
    static_assert(std::size(cases) == kEndKinds, "a case for every kind");

    BatchTotals totals;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(EndHeadline(c.end)));
        EXPECT_EQ(RowOf(c.end.kind).kind, c.end.kind) << "the table's rows are out of order";
        EXPECT_EQ(RecordedLines(c.end), c.record);
        const std::optional<std::wstring> status = StatusTextOf(path, c.end);
        EXPECT_EQ(status, c.status ? std::optional(path + c.status) : std::nullopt);
        const JUnitCase testCase = EndedCase(path, L"C:\\Src\\", c.end);
        EXPECT_EQ(testCase.result, c.result);
        EXPECT_EQ(testCase.type, c.type);
        EXPECT_EQ(testCase.message, c.message);
        EXPECT_EQ(ConsoleLineOf(path, c.end), c.console);
        const auto errorsLine = RowOf(c.end.kind).errorsLine;
        EXPECT_EQ(errorsLine ? errorsLine(c.end) : std::wstring(), c.errors);
        totals.Add(c.end.kind);
    }
    // Counted once, in the totals' columns; what fails the run: the failures,
    // the time-out and the mismatch.
    EXPECT_EQ(totals.Text(), L"正常終了 1、異常終了 7、時間切れ 1、未実行 1、最新 1、中止 4、中断 1");
    EXPECT_EQ(totals.Failures(), 11u);
}

}  // namespace
}  // namespace lumbrel

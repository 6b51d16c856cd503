// LumbrelBatch.exe end to end, as a build server runs it: output and errors
// through pipes, the exit code, the JUnit report read back by an XML parser,
// the stand-in builder named by "VB.INI", Ctrl+C during a build. Its list is
// compared with the real Lumbrel.exe's for the same tree and scope.
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_build_notes.h"
#include "batch/batch_record.h"
#include "batch/project_build.h"
#include "batch/standin_fixture.h"
#include "batch/stop_request.h"
#include "batch/timeline_page.h"
#include "console/console_stop.h"
#include "console/junit_reader.h"
#include "console/text_output.h"
#include "console/unattended_batch.h"
#include "e2e/console_batch_driver.h"
#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "plan/build_state.h"
#include "settings/windows_dir_files.h"
#include "support/json_reader.h"
#include "support/test_services.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kBuilt[] = L"正常終了";
constexpr wchar_t kFailed[] = L"異常終了";
constexpr wchar_t kNotRun[] = L"未実行";

std::wstring ShortPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return std::wstring(buffer, length < MAX_PATH ? length : 0);
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// The text's lines without their line ends.
std::vector<std::wstring> TextLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(at, end - at);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// The settings file with a "ﾋﾞﾙﾄﾞ" section of these lines (the file's own code page).
std::string SettingsWithBuildSection(const std::string& lines) {
    return test::SettingsBytes(0, 0) + "[" + ToAnsi(L"ﾋﾞﾙﾄﾞ") + "]\r\n" + lines;
}

// A record in the batch record folder holding exactly these bytes.
bool RecordFolderHolds(const std::string& bytes) {
    const std::wstring folder = WithTrailingBackslash(BatchRecordFolder());
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW((folder + L"batch-*.log").c_str(), &entry));
    if (!find) return false;
    do {
        if (test::ReadBytes(folder + entry.cFileName) == bytes) return true;
    } while (FindNextFileW(find.get(), &entry));
    return false;
}

class ConsoleEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        builder32 = workspace.InstallBuilder(L"VB\\VB32.EXE");
        // Only the 32-bit builder: /make16 then finds none.
        test::WriteIniBytes(vbIni.path(), "[Visual Basic]\r\nvb32location=" + ToAnsi(builder32) + "\r\n");
    }

    // The run leaves the settings file as it was: absent here, unless a test wrote one.
    void ExpectSettingsFileUntouched(const std::string& before) const {
        EXPECT_EQ(test::FileExists(settingsFile.path()), !before.empty());
        EXPECT_EQ(test::ReadBytes(settingsFile.path()), before);
    }

    std::wstring Dir(const std::wstring& relative) const {
        const std::wstring path = workspace.Path(relative);
        return path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
    }
    // A text only this test's command lines hold: the workspace's own folder.
    std::wstring Marker() const {
        const std::wstring root = Dir(L"");
        return root.substr(root.rfind(L'\\') + 1);
    }

    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
    test::StandinWorkspace workspace;
    std::wstring builder32;
};

TEST_F(ConsoleEndToEndTest, ListForEachScopeIsTheWindowsListForTheSameTree) {
    for (const wchar_t* file :
         {L"Tree\\top.vbp", L"Tree\\A\\a1.VBP", L"Tree\\A\\Deep\\deep.Vbp", L"Tree\\B\\b.vbp",
          L"Tree\\Work Files\\w.vbp", L"Tree\\表ソ十能\\k.vbp", L"Tree\\v1.2\\dotted.vbp",
          L"Tree\\.hidden.vbp", L"Tree\\B\\notes.txt", L"Tree\\.git\\tool.vbp"}) {
        workspace.MakeProject(file);
    }
    const std::wstring tree = Dir(L"Tree");
    size_t previous = 0;
    for (int scope : {2, 1, 0}) {
        SCOPED_TRACE(scope);
        // The window with absolute paths, so its entries are the full paths.
        const std::string settings = test::SettingsBytes(scope, 1);
        test::WriteIniBytes(settingsFile.path(), settings);
        test::LumbrelDriver lumbrel;
        ASSERT_TRUE(lumbrel.Start(tree));
        ASSERT_NE(lumbrel.FindMainWindow(60s), nullptr);
        ASSERT_TRUE(lumbrel.WaitUntil([&] { return Contains(lumbrel.StatusText(), L"個のVBPﾌｧｲﾙ"); }, 60s));
        const std::vector<std::wstring> windowList = lumbrel.ListEntries();
        lumbrel.Close();
        DWORD windowExit = 1;
        ASSERT_TRUE(lumbrel.WaitForExit(20s, windowExit));
        // The window saved its settings at the close; the batch must leave them so.
        const std::string saved = test::ReadBytes(settingsFile.path());

        const test::ConsoleBatchRun run =
            test::RunConsoleBatch({L"/list", tree, L"/scope", std::to_wstring(scope)}, workspace.Path(L""));
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u) << testing::PrintToString(run.err);
        EXPECT_EQ(run.lines, windowList);
        EXPECT_GT(windowList.size(), previous) << "each wider scope lists more";
        previous = windowList.size();
        ExpectSettingsFileUntouched(saved);
    }
    EXPECT_EQ(previous, 7u) << "every project but the hidden one and the one in the tool's folder";
    EXPECT_TRUE(workspace.CommandLines().empty()) << "listing built something";
}

TEST_F(ConsoleEndToEndTest, ABatchOfThreeWithOneFailureReportsEachAndExitsWith1) {
    const std::map<std::wstring, unsigned> exitCodes{
        {L"alpha.vbp", 0}, {L"bravo.vbp", 1}, {L"sub\\charlie.vbp", 0}};
    for (const auto& [name, code] : exitCodes) workspace.MakeProject(L"Work Files\\" + name, code, 200);
    const std::wstring directory = Dir(L"Work Files");
    const test::ConsoleBatchRun listed = test::RunConsoleBatch({L"/list", directory});
    ASSERT_EQ(listed.lines.size(), 3u) << testing::PrintToString(listed.err);
    const std::wstring report = workspace.Path(L"reports\\r&d 'ü'.xml");
    workspace.tree().MakeDir(L"reports");
    // The window's start-up would move this one into the Windows directory; a batch leaves it.
    const std::string besideUs = test::SettingsBytes(1, 1);
    workspace.tree().MakeFile(L"Lumbrel.INI", besideUs);

    const test::ConsoleBatchRun run =
        test::RunConsoleBatch({L"/MAKE32", directory, L"/junit", report}, workspace.Path(L""));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.err);

    // A first line naming the builder, one per project in list order as it ends, the totals.
    ASSERT_EQ(run.lines.size(), 5u) << testing::PrintToString(run.out);
    EXPECT_EQ(run.lines[0], L"3個のVBPﾌｧｲﾙをﾋﾞﾙﾄﾞします: " + builder32);
    std::vector<std::wstring> expectedCalls;
    for (size_t i = 0; i < 3; ++i) {
        const std::wstring& path = listed.lines[i];
        // A failure says why.
        const std::wstring outcome = exitCodes.at(path.substr(directory.size() + 1)) == 0
                                         ? std::wstring(kBuilt)
                                         : std::wstring(kFailed) + L" (終了ｺｰﾄﾞ 1)";
        const std::wstring& line = run.lines[i + 1];
        EXPECT_TRUE(line.starts_with(outcome + L"  ")) << testing::PrintToString(line);
        EXPECT_TRUE(line.ends_with(L"s  " + path)) << testing::PrintToString(line);
        expectedCalls.push_back(builder32 + L" /MAKE " + ShortPath(path));
    }
    EXPECT_EQ(run.lines[4], L"正常終了 2、異常終了 1、時間切れ 0、未実行 0");
    EXPECT_EQ(workspace.CommandLines(), expectedCalls);
    // Standard error ends with what failed, and where the record and its page are.
    const std::vector<std::wstring> said = TextLines(run.err);
    ASSERT_GE(said.size(), 4u) << testing::PrintToString(run.err);
    const std::wstring bravo = directory + L"\\bravo.vbp";
    EXPECT_EQ(said[said.size() - 4], L"失敗したﾌﾟﾛｼﾞｪｸﾄ 1個:");
    EXPECT_TRUE(said[said.size() - 3].starts_with(L"    異常終了 (終了ｺｰﾄﾞ 1)  ") && said[said.size() - 3].ends_with(bravo))
        << testing::PrintToString(said[said.size() - 3]);
    const std::wstring recordLead = L"ﾋﾞﾙﾄﾞの記録: ", pageLead = L"ﾋﾞﾙﾄﾞの経過: ";
    ASSERT_TRUE(said[said.size() - 2].starts_with(recordLead)) << testing::PrintToString(said[said.size() - 2]);
    ASSERT_TRUE(said.back().starts_with(pageLead)) << testing::PrintToString(said.back());
    const std::wstring recordPath = said[said.size() - 2].substr(recordLead.size());
    EXPECT_TRUE(test::FileExists(recordPath)) << testing::PrintToString(recordPath);
    EXPECT_EQ(said.back().substr(pageLead.size()), TimelinePagePath(recordPath));
    EXPECT_TRUE(test::FileExists(TimelinePagePath(recordPath)));

    const test::ReadReport junit = test::ReadJUnitReport(report);
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    EXPECT_EQ(junit.suiteCount, 1);
    EXPECT_EQ(junit.suite.at(L"name"), directory);
    EXPECT_EQ(junit.suite.at(L"tests"), L"3");
    EXPECT_EQ(junit.suite.at(L"failures"), L"1");
    EXPECT_EQ(junit.suite.at(L"skipped"), L"0");
    ASSERT_EQ(junit.cases.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const std::wstring name = listed.lines[i].substr(directory.size() + 1);
        const test::ReadTestCase& testCase = junit.cases[i];
        EXPECT_EQ(testCase.attributes.at(L"name"), name);
        // Directly in it: the directory's own name, which Jenkins cannot split.
        EXPECT_EQ(testCase.attributes.at(L"classname"), name == L"sub\\charlie.vbp" ? L"sub" : L"Work Files");
        EXPECT_EQ(testCase.failed, name == L"bravo.vbp") << testing::PrintToString(name);
        if (testCase.failed) {
            EXPECT_EQ(testCase.failure.at(L"type"), kFailed);
            EXPECT_EQ(testCase.failure.at(L"message"), L"異常終了 (終了ｺｰﾄﾞ 1)");
        }
    }
    ExpectSettingsFileUntouched("");
    EXPECT_EQ(test::ReadBytes(workspace.Path(L"Lumbrel.INI")), besideUs);
}

TEST_F(ConsoleEndToEndTest, EveryRefusalExitsWith2SaysWhatToDoAndBuildsNothing) {
    workspace.MakeProject(L"Src\\a.vbp");
    workspace.tree().MakeDir(L"Empty");
    workspace.tree().MakeFile(L"plain.txt");
    workspace.tree().MakeFile(L"old report.xml", "kept");
    workspace.tree().MakeDir(L"Work Dir");
    const std::wstring src = Dir(L"Src");
    const struct {
        std::vector<std::wstring> args;
        std::vector<std::wstring> saying;
        bool usage;
    } cases[] = {
        {{}, {L"引数がありません"}, true},
        {{L"/make32", src, L"/fast"}, {L"不明なｽｲｯﾁです: /fast"}, true},
        {{L"/make32", src, L"/scope", L"7"}, {L"/scope の値 7 は使えません"}, true},
        {{L"/make32", src, L"/timeout", L"soon"}, {L"/timeout の値 soon"}, true},
        {{src}, {L"/make32 か /make16 を指定してください"}, true},
        {{L"/make32", Dir(L"Missing")}, {L"ﾃﾞｨﾚｸﾄﾘが見つかりません: " + Dir(L"Missing")}, false},
        {{L"/make32", Dir(L"plain.txt")}, {Dir(L"plain.txt") + L" はﾃﾞｨﾚｸﾄﾘではありません"}, false},
        {{L"/make16", src},
         {L"16ﾋﾞｯﾄ版のﾋﾞﾙﾀﾞ (VB.EXE) が見つかりません", L"vb16location", L"sVB16location"},
         false},
        {{L"/make32", Dir(L"Empty")},
         {L"VBPﾌｧｲﾙが見つかりません: " + Dir(L"Empty"), L"/scope を確かめて"},
         false},
        {{L"/list", Dir(L"Empty")}, {L"VBPﾌｧｲﾙが見つかりません"}, false},
        {{L"/make32", src, L"/junit", workspace.Path(L"Missing\\r.xml")},
         {L"ﾌｧｲﾙに書き込めません: " + workspace.Path(L"Missing\\r.xml")},
         false},
        {{L"/make32", L"\\\\.\\" + src}, {L"ﾃﾞﾊﾞｲｽのﾊﾟｽ (\\\\.\\) は使えません"}, false},
        {{L"/list", src, L"/junit", workspace.Path(L"r.xml")}, {L"/junit のﾌｧｲﾙは書かれません"}, true},
        {{L"/make32", src, L"/timeout", L"-5"}, {L"/timeout の値 -5 は秒数として使えません"}, true},
        // One file by two names, whether it exists yet or not.
        {{L"/make32", src, L"/junit", workspace.Path(L"Src\\..\\same.xml"), L"/log",
          workspace.Path(L"SAME.XML")},
         {L"/junit と /log が同じﾌｧｲﾙです"},
         false},
        {{L"/make32", src, L"/junit", ShortPath(workspace.Path(L"Work Dir")) + L"\\new.xml", L"/log",
          workspace.Path(L"work dir\\NEW.xml")},
         {L"/junit と /log が同じﾌｧｲﾙです"},
         false},
        {{L"/make32", src, L"/junit", workspace.Path(L"old report.xml"), L"/log",
          ShortPath(workspace.Path(L"old report.xml"))},
         {L"/junit と /log が同じﾌｧｲﾙです"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const test::ConsoleBatchRun run = test::RunConsoleBatch(c.args, workspace.Path(L""));
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 2u);
        for (const std::wstring& part : c.saying)
            EXPECT_TRUE(Contains(run.err, part)) << testing::PrintToString(run.err);
        EXPECT_EQ(Contains(run.err, L"使い方: LumbrelBatch.exe /make32|/make16 DIRECTORY"), c.usage)
            << testing::PrintToString(run.err);
        EXPECT_TRUE(run.out.empty()) << testing::PrintToString(run.out);
    }
    EXPECT_TRUE(workspace.CommandLines().empty());
    EXPECT_FALSE(test::FileExists(workspace.Path(L"Missing\\r.xml")));
    EXPECT_FALSE(test::FileExists(workspace.Path(L"same.xml")));
    EXPECT_FALSE(test::FileExists(workspace.Path(L"Work Dir\\new.xml")));
    EXPECT_EQ(test::ReadBytes(workspace.Path(L"old report.xml")), "kept");
    ExpectSettingsFileUntouched("");
}

// A builder that never ends, past the limit of /timeout or of the settings
// file: ended, reported as timed out, and the next project still built. The
// next one builds under the same limit, so the limit leaves it seconds to spare.
TEST_F(ConsoleEndToEndTest, ABuildPastItsTimeLimitIsEndedAndTheBatchGoesOn) {
    workspace.tree().MakeFile(L"Src\\hang.vbp", "StandinNeverEnd=1\r\n");
    workspace.MakeProject(L"Src\\next.vbp");
    const std::wstring src = Dir(L"Src");
    const test::ConsoleBatchRun listed = test::RunConsoleBatch({L"/list", src});
    ASSERT_EQ(listed.lines.size(), 2u);
    const struct {
        const char* name;
        std::vector<std::wstring> limit;  // the switch, if any
        std::string settings;
    } cases[] = {
        {"the switch", {L"/timeout", L"10"}, test::SettingsBytes(0, 0)},
        {"the settings file", {}, SettingsWithBuildSection("iTimeoutSeconds=10\r\n")},
        {"the switch over the file", {L"/TIMEOUT", L"10"}, SettingsWithBuildSection("iTimeoutSeconds=0\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteIniBytes(settingsFile.path(), c.settings);
        const std::wstring report = workspace.Path(L"report.xml");
        std::vector<std::wstring> args{L"/make32", src, L"/junit", report};
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        const test::ConsoleBatchRun run = test::RunConsoleBatch(args, workspace.Path(L""), 120s);
        ASSERT_TRUE(run.ended) << "the hung builder held the batch";
        EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.err);
        ASSERT_EQ(run.lines.size(), 4u) << testing::PrintToString(run.out);
        for (size_t i = 0; i < 2; ++i) {
            const bool hangs = listed.lines[i].ends_with(L"hang.vbp");
            EXPECT_TRUE(run.lines[i + 1].starts_with(hangs ? L"時間切れ (制限 10秒で終了させました)  " : L"正常終了  "))
                << testing::PrintToString(run.lines[i + 1]);
            EXPECT_TRUE(run.lines[i + 1].ends_with(listed.lines[i]));
        }
        EXPECT_EQ(run.lines[3], L"正常終了 1、異常終了 0、時間切れ 1、未実行 0");
        const test::ReadReport junit = test::ReadJUnitReport(report);
        ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
        for (const test::ReadTestCase& testCase : junit.cases) {
            const bool hangs = testCase.attributes.at(L"name") == L"hang.vbp";
            EXPECT_EQ(testCase.failed, hangs);
            if (hangs) {
                EXPECT_EQ(testCase.failure.at(L"type"), L"時間切れ");
                EXPECT_EQ(testCase.failure.at(L"message"), L"時間切れ (制限 10秒で終了させました)");
            }
        }
        ExpectSettingsFileUntouched(c.settings);
    }
    EXPECT_EQ(workspace.CommandLines().size(), 6u);
}

// With capture on, by the switch or the settings file, the builder's own error
// text reaches the JUnit failure and the batch record, which /log also writes.
TEST_F(ConsoleEndToEndTest, CapturedErrorTextReachesTheReportAndTheRecordThatLogCopies) {
    const std::wstring error1 = L"Form1.frm(12): 変数が定義されていません。 <&>";
    const std::wstring error2 = L"表示.bas(3): 構文エラー";
    workspace.tree().MakeFile(L"Src\\fails.vbp", "StandinExitCode=1\r\nStandinError=" + ToAnsi(error1) +
                                                     "\r\nStandinError=" + ToAnsi(error2) + "\r\n");
    workspace.MakeProject(L"Src\\builds.vbp");
    const std::wstring src = Dir(L"Src");
    const struct {
        const char* name;
        std::vector<std::wstring> capture;
        std::string settings;
    } cases[] = {
        {"the switch", {L"/capture"}, ""},
        {"the settings file", {}, SettingsWithBuildSection("iCaptureErrors=1\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.settings.empty()) test::WriteIniBytes(settingsFile.path(), c.settings);
        const std::wstring report = workspace.Path(L"report.xml");
        const std::wstring log = workspace.Path(L"記録 & log.txt");
        std::vector<std::wstring> args{L"/make32", src, L"/junit", report, L"/log", log};
        args.insert(args.end(), c.capture.begin(), c.capture.end());
        const test::ConsoleBatchRun run = test::RunConsoleBatch(args, workspace.Path(L""));
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.err);

        const test::ReadReport junit = test::ReadJUnitReport(report);
        ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
        ASSERT_EQ(junit.cases.size(), 2u);
        for (const test::ReadTestCase& testCase : junit.cases) {
            if (testCase.attributes.at(L"name") != L"fails.vbp") continue;
            ASSERT_TRUE(testCase.failed);
            EXPECT_TRUE(Contains(testCase.failureText, error1))
                << testing::PrintToString(testCase.failureText);
            EXPECT_TRUE(Contains(testCase.failureText, error2))
                << testing::PrintToString(testCase.failureText);
        }

        // The record: UTF-8 with a byte order mark, the builder and the count
        // first, the error text indented under the failed project, the totals last.
        const std::string bytes = test::ReadBytes(log);
        ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF")) << "no byte order mark";
        const std::vector<std::string> lines = test::SplitLines(bytes.substr(3));
        ASSERT_EQ(lines.size(), 6u) << bytes;
        const std::wstring first = test::FromUtf8(lines[0]);
        EXPECT_TRUE(Contains(first, builder32)) << testing::PrintToString(first);
        EXPECT_TRUE(Contains(first, L"2")) << testing::PrintToString(first);
        std::vector<std::wstring> indented;
        for (const std::string& line : lines) {
            const std::wstring text = test::FromUtf8(line);
            if (text.starts_with(L"    ")) indented.push_back(text.substr(4));
        }
        EXPECT_EQ(indented, (std::vector<std::wstring>{error1, error2}));
        EXPECT_TRUE(Contains(test::FromUtf8(lines[5]), L"正常終了 1、異常終了 1、時間切れ 0、未実行 0"))
            << lines[5];
        EXPECT_TRUE(RecordFolderHolds(bytes)) << "the record in its usual place differs from the /log copy";
        // Its page beside the copy too, the same as the one beside the record.
        const std::wstring lead = L"ﾋﾞﾙﾄﾞの経過: ";
        const std::vector<std::wstring> said = TextLines(run.err);
        ASSERT_FALSE(said.empty());
        ASSERT_TRUE(said.back().starts_with(lead)) << testing::PrintToString(run.err);
        const std::string page = test::ReadBytes(said.back().substr(lead.size()));
        EXPECT_FALSE(page.empty());
        EXPECT_EQ(test::ReadBytes(workspace.Path(L"記録 & log.html")), page);
        // The failure's line carries the first line of the builder's words.
        bool said1 = false;
        for (const std::wstring& line : run.lines) said1 = said1 || line.starts_with(L"異常終了 (終了ｺｰﾄﾞ 1: " + error1 + L")  ");
        EXPECT_TRUE(said1) << testing::PrintToString(run.out);
        ExpectSettingsFileUntouched(c.settings);
    }
}

// The first builder runs until the program has said it waits for it; then the
// test ends it as a build that succeeded.
TEST_F(ConsoleEndToEndTest, CtrlCDuringTheFirstOfThreeBuildsLetsItFinishAndStartsNoOther) {
    workspace.tree().MakeFile(L"Src\\a.vbp", "StandinNeverEnd=1\r\n");
    workspace.MakeProject(L"Src\\b.vbp");
    workspace.MakeProject(L"Src\\c.vbp");
    const std::wstring src = Dir(L"Src");
    const test::ConsoleBatchRun listed = test::RunConsoleBatch({L"/list", src});
    ASSERT_EQ(listed.lines.size(), 3u);
    const std::wstring report = workspace.Path(L"report.xml");
    const std::wstring log = workspace.Path(L"batch.log");

    test::ConsoleBatchDriver batch;
    ASSERT_TRUE(batch.Start({L"/make32", src, L"/junit", report, L"/log", log}, workspace.Path(L"")));
    ASSERT_TRUE(test::LumbrelDriver::WaitUntil([&] { return workspace.CommandLines().size() == 1; }, 60s));
    ASSERT_TRUE(batch.SendCtrlC(Marker()));
    ASSERT_TRUE(test::LumbrelDriver::WaitUntil([&] { return Contains(batch.Err(), L"実行中のﾋﾞﾙﾄﾞの終了を待ちます"); },
                                               60s))
        << testing::PrintToString(batch.Err());
    EXPECT_EQ(test::EndRunningCopies(builder32, 0), 1);
    ASSERT_TRUE(batch.Wait(60s)) << testing::PrintToString(batch.Out());
    EXPECT_EQ(batch.ExitCode(), 130u) << testing::PrintToString(batch.Err());

    const std::vector<std::wstring> lines = batch.OutLines();
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[1].starts_with(std::wstring(kBuilt) + L"  ")) << testing::PrintToString(lines[1]);
    EXPECT_TRUE(lines[1].ends_with(listed.lines[0])) << testing::PrintToString(lines[1]);
    EXPECT_EQ(lines[2], std::wstring(kNotRun) + L"  -  " + listed.lines[1]);
    EXPECT_EQ(lines[3], std::wstring(kNotRun) + L"  -  " + listed.lines[2]);
    EXPECT_EQ(lines[4], L"正常終了 1、異常終了 0、時間切れ 0、未実行 2 (Ctrl+C で停止)");
    EXPECT_TRUE(Contains(batch.Err(), L"実行中のﾋﾞﾙﾄﾞの終了を待ちます"))
        << testing::PrintToString(batch.Err());
    EXPECT_EQ(workspace.CommandLines().size(), 1u);

    const test::ReadReport junit = test::ReadJUnitReport(report);
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    EXPECT_EQ(junit.suite.at(L"tests"), L"3");
    EXPECT_EQ(junit.suite.at(L"failures"), L"0");
    EXPECT_EQ(junit.suite.at(L"skipped"), L"2");
    ASSERT_EQ(junit.cases.size(), 3u);
    EXPECT_FALSE(junit.cases[0].skipped);
    EXPECT_TRUE(junit.cases[1].skipped);
    EXPECT_TRUE(junit.cases[2].skipped);
    EXPECT_EQ(junit.cases[2].skip.at(L"message"), kNotRun);

    // The record too: the first built, the other two not run, the stop noted.
    const std::vector<std::string> record = test::SplitLines(test::ReadBytes(log));
    ASSERT_EQ(record.size(), 5u);
    EXPECT_TRUE(Contains(test::FromUtf8(record[1]), L"正常終了")) << record[1];
    EXPECT_EQ(test::FromUtf8(record[2]), L"-  未実行  " + listed.lines[1]);
    EXPECT_EQ(test::FromUtf8(record[3]), L"-  未実行  " + listed.lines[2]);
    EXPECT_TRUE(Contains(test::FromUtf8(record[4]), L"未実行 2  停止されました")) << record[4];
    ExpectSettingsFileUntouched("");
}

TEST_F(ConsoleEndToEndTest, ASecondCtrlCEndsTheRunningBuilder) {
    // Far longer than the test waits: only the second press can end it in time.
    workspace.MakeProject(L"Src\\a.vbp", 0, 120000);
    workspace.MakeProject(L"Src\\b.vbp");
    const std::wstring src = Dir(L"Src");
    const std::wstring report = workspace.Path(L"report.xml");

    test::ConsoleBatchDriver batch;
    ASSERT_TRUE(batch.Start({L"/make32", src, L"/junit", report}, workspace.Path(L"")));
    ASSERT_TRUE(test::LumbrelDriver::WaitUntil([&] { return workspace.CommandLines().size() == 1; }, 60s));
    ASSERT_TRUE(batch.SendCtrlC(Marker()));
    ASSERT_TRUE(test::LumbrelDriver::WaitUntil([&] { return Contains(batch.Err(), L"停止します"); }, 60s));
    ASSERT_TRUE(batch.SendCtrlC(Marker()));
    ASSERT_TRUE(batch.Wait(60s)) << "the builder was not ended";
    EXPECT_EQ(batch.ExitCode(), 130u) << testing::PrintToString(batch.Err());
    const std::vector<std::wstring> lines = batch.OutLines();
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    // Failed with the exit code the stop ended it with.
    EXPECT_TRUE(lines[1].starts_with(std::wstring(kFailed) + L" (終了ｺｰﾄﾞ " + ExitCodeText(kEndedByStopExitCode) + L")  "))
        << testing::PrintToString(lines[1]);
    EXPECT_TRUE(lines[2].starts_with(kNotRun)) << testing::PrintToString(lines[2]);
    EXPECT_EQ(lines[3], L"正常終了 0、異常終了 1、時間切れ 0、未実行 1 (Ctrl+C で停止)");

    const test::ReadReport junit = test::ReadJUnitReport(report);
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    ASSERT_EQ(junit.cases.size(), 2u);
    ASSERT_TRUE(junit.cases[0].failed);
    EXPECT_TRUE(Contains(junit.cases[0].failure.at(L"message"), L"0xC000013A"))
        << testing::PrintToString(junit.cases[0].failure.at(L"message"));
}

// The builder named is a file, but no program: refused before anything is searched.
TEST_F(ConsoleEndToEndTest, ABuilderThatIsNoProgramIsRefusedAtTheStart) {
    workspace.MakeProject(L"Src\\a.vbp");
    workspace.tree().MakeFile(L"VB\\TEXT.EXE", "not a program\r\n");
    test::WriteIniBytes(vbIni.path(),
                        "[Visual Basic]\r\nvb32location=" + ToAnsi(workspace.Path(L"VB\\TEXT.EXE")) + "\r\n");
    const test::ConsoleBatchRun run = test::RunConsoleBatch({L"/make32", Dir(L"Src")}, workspace.Path(L""));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_TRUE(Contains(run.err, workspace.Path(L"VB\\TEXT.EXE") + L" はﾌﾟﾛｸﾞﾗﾑではありません"))
        << testing::PrintToString(run.err);
    EXPECT_FALSE(Contains(run.err, L"VBPﾌｧｲﾙを探しています")) << "searched before the refusal";
    EXPECT_TRUE(run.out.empty()) << testing::PrintToString(run.out);
}

// Dotted folders are searched, tools' folders and excluded ones not; and a
// quoted directory's final backslash, before other switches, stays its own.
TEST_F(ConsoleEndToEndTest, ExcludedAndDotFirstFoldersAreLeftOutFromALineWithAQuotedFinalBackslash) {
    for (const wchar_t* file :
         {L"Tree Dir\\top.vbp", L"Tree Dir\\App.Client\\a.vbp", L"Tree Dir\\v1.2\\sub\\v.vbp",
          L"Tree Dir\\Code.old.delete\\o.vbp", L"Tree Dir\\obj\\x.vbp", L"Tree Dir\\keep\\OBJ\\y.vbp",
          L"Tree Dir\\.svn\\s.vbp"}) {
        workspace.MakeProject(file);
    }
    const std::wstring tree = Dir(L"Tree Dir");
    const test::ConsoleBatchRun run = test::RunConsoleBatchLine(
        L"\"" + test::LumbrelBatchExePath() + L"\" /list \"" + tree + L"\\\" /exclude *.DELETE /exclude obj",
        workspace.Path(L""));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << testing::PrintToString(run.err);
    std::vector<std::wstring> listed = run.lines;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::wstring>{tree + L"\\App.Client\\a.vbp", tree + L"\\top.vbp",
                                                 tree + L"\\v1.2\\sub\\v.vbp"}));
}

// A directory in the long-path form reaches the builder as its plain path; a
// project the builder cannot be given says why.
TEST_F(ConsoleEndToEndTest, TheBuilderGetsPlainPathsAndAnUnbuildablePathIsReportedAsSuch) {
    const std::wstring ok = workspace.MakeProject(L"Src\\ok.vbp");
    const std::wstring spaced = workspace.Path(L"Src\\Old \\");
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + spaced).c_str(), nullptr));
    test::WriteBytes(L"\\\\?\\" + spaced + L"bad.vbp", "Type=Exe\r\n");
    const std::wstring report = workspace.Path(L"report.xml");
    const test::ConsoleBatchRun run =
        test::RunConsoleBatch({L"/make32", L"\\\\?\\" + Dir(L"Src"), L"/junit", report}, workspace.Path(L""));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.err);
    EXPECT_EQ(workspace.CommandLines(), (std::vector<std::wstring>{builder32 + L" /MAKE " + ShortPath(ok)}));
    EXPECT_FALSE(Contains(run.out, L"\\\\?\\")) << testing::PrintToString(run.out);
    const std::wstring why = L"ﾌｫﾙﾀﾞ名 \"Old \" が空白で終わっているため";
    EXPECT_TRUE(Contains(run.err, spaced + L"bad.vbp: " + why)) << testing::PrintToString(run.err);
    const test::ReadReport junit = test::ReadJUnitReport(report);
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    ASSERT_EQ(junit.cases.size(), 2u);
    for (const test::ReadTestCase& testCase : junit.cases) {
        if (testCase.attributes.at(L"name") != L"Old \\bad.vbp") continue;
        ASSERT_TRUE(testCase.failed);
        EXPECT_TRUE(Contains(testCase.failure.at(L"message"), why))
            << testing::PrintToString(testCase.failure.at(L"message"));
    }
}

// What the program wrote to a file standing in for its console.
class CapturedOutput {
public:
    explicit CapturedOutput(std::wstring path)
        : path_(std::move(path)),
          file_(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
          output_(std::in_place, file_.get()) {}
    TextOutput& output() { return *output_; }
    std::vector<std::wstring> Lines() const {
        std::vector<std::wstring> lines;
        for (const std::string& line : test::SplitLines(test::ReadBytes(path_)))
            lines.push_back(test::FromUtf8(line));
        return lines;
    }

private:
    std::wstring path_;
    FileHandle file_;
    std::optional<TextOutput> output_;
};

// A stop during the search, by Ctrl+Break at one of its yields, as the
// system's handler thread would raise it: the search ends there, nothing is
// built, and the record and the report of what was found are written.
TEST_F(ConsoleEndToEndTest, AStopDuringTheSearchEndsItBuildsNothingAndWritesTheReportAndRecord) {
    for (int i = 0; i < 5; ++i) workspace.MakeProject(L"Tree\\d" + std::to_wstring(i) + L"\\p.vbp");
    const struct {
        bool projectInTheBase;
        size_t found;  // by the stop
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        const std::wstring top = workspace.Path(L"Tree\\top.vbp");
        if (c.projectInTheBase)
            workspace.MakeProject(L"Tree\\top.vbp");
        else
            DeleteFileW(top.c_str());
        const std::wstring report = workspace.Path(L"report.xml");
        const std::wstring log = workspace.Path(L"batch.log");
        test::TestServices services;
        // The third entry of the base's own listing: its subdirectories not yet walked.
        services.atYield[3] = [] { ConsoleStop::Handler(CTRL_BREAK_EVENT); };
        CapturedOutput out(workspace.Path(L"out.txt"));
        CapturedOutput errors(workspace.Path(L"err.txt"));
        const int exitCode = RunLumbrelBatch({L"/make32", Dir(L"Tree"), L"/junit", report, L"/log", log},
                                             services, out.output(), errors.output());
        EXPECT_EQ(exitCode, 130);
        EXPECT_TRUE(workspace.CommandLines().empty());
        const std::vector<std::wstring> lines = out.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), L"正常終了 0、異常終了 0、時間切れ 0、未実行 " + std::to_wstring(c.found) +
                                    L" (Ctrl+Break で停止)");
        const test::ReadReport junit = test::ReadJUnitReport(report);
        ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
        EXPECT_EQ(junit.suite.at(L"tests"), std::to_wstring(c.found));
        EXPECT_EQ(junit.suite.at(L"skipped"), std::to_wstring(c.found));
        const std::vector<std::string> record = test::SplitLines(test::ReadBytes(log));
        ASSERT_FALSE(record.empty());
        EXPECT_TRUE(Contains(test::FromUtf8(record.back()), L"停止されました")) << record.back();
    }
}

// The same through the real program and a real Ctrl+C, sent once it says it
// searches a tree big enough to take a while: whether the press lands in the
// search or just after it, the run ends at once, builds nothing and reports.
TEST_F(ConsoleEndToEndTest, CtrlCWhileItSearchesEndsTheRunWithItsReportAndRecord) {
    constexpr size_t kFolders = 40 * 40;
    for (size_t i = 0; i < 40; ++i) {
        for (size_t j = 0; j < 40; ++j)
            workspace.MakeProject(L"Big\\f" + std::to_wstring(i) + L"\\g" + std::to_wstring(j) + L"\\p.vbp");
    }
    const std::wstring report = workspace.Path(L"report.xml");
    const std::wstring log = workspace.Path(L"batch.log");
    test::ConsoleBatchDriver batch;
    ASSERT_TRUE(batch.Start({L"/make32", Dir(L"Big"), L"/junit", report, L"/log", log}, workspace.Path(L"")));
    ASSERT_TRUE(
        test::LumbrelDriver::WaitUntil([&] { return Contains(batch.Err(), L"VBPﾌｧｲﾙを探しています"); }, 60s));
    ASSERT_TRUE(batch.SendCtrlC(Marker()));
    ASSERT_TRUE(batch.Wait(120s)) << testing::PrintToString(batch.Err());
    EXPECT_EQ(batch.ExitCode(), 130u) << testing::PrintToString(batch.Err());
    // A press after the search may still meet the first build under way.
    EXPECT_LE(workspace.CommandLines().size(), 1u);
    const std::vector<std::wstring> lines = batch.OutLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(L" (Ctrl+C で停止)")) << testing::PrintToString(lines.back());
    const test::ReadReport junit = test::ReadJUnitReport(report);
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    EXPECT_LE(junit.cases.size(), kFolders);
    const std::vector<std::string> record = test::SplitLines(test::ReadBytes(log));
    ASSERT_FALSE(record.empty());
    EXPECT_TRUE(Contains(test::FromUtf8(record.back()), L"停止されました")) << record.back();
    std::printf("the stop found %zu of %zu projects\n", junit.cases.size(), kFolders);
}

// Killed while a build hangs, as an agent's own time limit kills it: the
// report on disk is whole and tells what ended.
TEST_F(ConsoleEndToEndTest, ARunKilledDuringABuildLeavesAValidReportOfWhatEnded) {
    workspace.MakeProject(L"Src\\a.vbp");
    workspace.MakeProject(L"Src\\b.vbp", 1);
    // Below the base: built after both of its projects.
    workspace.tree().MakeFile(L"Src\\z\\hang.vbp", "StandinNeverEnd=1\r\n");
    const std::wstring report = workspace.Path(L"report.xml");
    test::ConsoleBatchDriver batch;
    ASSERT_TRUE(batch.Start({L"/make32", Dir(L"Src"), L"/junit", report}, workspace.Path(L"")));
    ASSERT_TRUE(test::LumbrelDriver::WaitUntil([&] { return workspace.CommandLines().size() == 3; }, 60s));
    batch.Kill();
    // Its builder ends with it (a test of its own shows that); one that did
    // not is ended here, found as the dead run's child.
    FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != batch.ProcessId() || lstrcmpiW(entry.szExeFile, L"VB32.EXE") != 0)
            continue;
        KernelHandle builder(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (builder && TerminateProcess(builder.get(), 1)) WaitForSingleObject(builder.get(), 10000);
    }

    const test::ReadReport junit = test::ReadJUnitReport(report);
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    EXPECT_EQ(junit.suite.at(L"tests"), L"3");
    EXPECT_EQ(junit.suite.at(L"failures"), L"1");
    EXPECT_EQ(junit.suite.at(L"skipped"), L"1");
    std::map<std::wstring, std::wstring> outcomes;
    for (const test::ReadTestCase& testCase : junit.cases) {
        outcomes[testCase.attributes.at(L"name")] = testCase.failed    ? L"failed"
                                                    : testCase.skipped ? L"skipped"
                                                                       : L"passed";
    }
    EXPECT_EQ(outcomes, (std::map<std::wstring, std::wstring>{
                            {L"a.vbp", L"passed"}, {L"b.vbp", L"failed"}, {L"z\\hang.vbp", L"skipped"}}));
    EXPECT_FALSE(test::FileExists(report + L".tmp"));
}

// A build server cancels a job by ending LumbrelBatch.exe: the builder it
// had started goes with it, so a retry meets no IDE still writing outputs.
TEST_F(ConsoleEndToEndTest, AKilledRunLeavesNoBuilderRunning) {
    workspace.tree().MakeFile(L"Src\\hang.vbp", "StandinNeverEnd=1\r\n");
    const std::vector<std::string> builderOfThisTest = {"VB32.EXE", ToUtf8(Marker())};
    test::ConsoleBatchDriver batch;
    ASSERT_TRUE(batch.Start({L"/make32", Dir(L"Src")}, workspace.Path(L"")));
    ASSERT_TRUE(test::LumbrelDriver::WaitUntil([&] { return workspace.CommandLines().size() == 1; }, 60s));
    ASSERT_EQ(test::UnixProcessesWith(builderOfThisTest).size(), 1u) << "no running builder to see end";

    batch.Kill();

    EXPECT_TRUE(test::LumbrelDriver::WaitUntil([&] { return test::UnixProcessesWith(builderOfThisTest).empty(); },
                                               60s))
        << "the builder outlived the run";
    test::EndRunningCopies(builder32, 1);
}

// A folder where the build-state file's lock belongs is never free: the run
// says so once, on standard error and in its record, builds on and ends as
// it would have.
TEST_F(ConsoleEndToEndTest, ABuildStateLockThatCannotBeTakenIsSaidOnceAndTheRunGoesOn) {
    for (const wchar_t* name : {L"a", L"b", L"c"})
        workspace.tree().MakeFile(L"Src\\" + std::wstring(name) + L".vbp",
                                  "Type=Exe\r\nExeName32=\"" + ToUtf8(name) + ".exe\"\r\n");
    const std::wstring state = BuildStatePath(BatchRecordFolder());
    CreateDirectoryW(BatchRecordFolder().c_str(), nullptr);
    DeleteFileW((state + L".lock").c_str());  // the lock file an earlier run left, free
    ASSERT_TRUE(CreateDirectoryW((state + L".lock").c_str(), nullptr));
    struct Removed {
        std::wstring folder;
        ~Removed() { RemoveDirectoryW(folder.c_str()); }
    } removed{state + L".lock"};
    const std::wstring log = workspace.Path(L"record.log");

    const test::ConsoleBatchRun run =
        test::RunConsoleBatch({L"/make32", Dir(L"Src"), L"/changed", L"/log", log}, workspace.Path(L""));

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << testing::PrintToString(run.err);
    EXPECT_EQ(workspace.CommandLines().size(), 3u);
    const std::wstring said = BuildNotesGivenUpText(state);
    const auto count = [&](const std::wstring& text) {
        size_t found = 0;
        for (size_t at = text.find(said); at != std::wstring::npos; at = text.find(said, at + 1)) ++found;
        return found;
    };
    EXPECT_EQ(count(run.err), 1u) << testing::PrintToString(run.err);
    EXPECT_EQ(count(test::FromUtf8(test::ReadBytes(log))), 1u);
}

// A release and a debug project write one output. The debug one fails, the
// release one builds: by the times the debug one is current now, yet its last
// build failed, so the next run builds it again and fails again, and /plan
// says why; only a good build of it lets the times decide once more.
TEST_F(ConsoleEndToEndTest, AFailedProjectIsBuiltByTheNextRunWhateverTheTimesSay) {
    const std::string output = "Type=Exe\r\nPath32=\"bin\"\r\nExeName32=\"App.exe\"\r\n";
    workspace.tree().MakeFile(L"Src\\AppDebug.vbp", output + "StandinExitCode=1\r\n");
    workspace.tree().MakeFile(L"Src\\AppRelease.vbp", output);
    const std::vector<std::wstring> changed = {L"/make32", Dir(L"Src"), L"/changed"};
    const auto builtSince = [&](size_t before) {
        std::vector<std::wstring> names;
        const std::vector<std::wstring> lines = workspace.CommandLines();
        for (size_t i = before; i < lines.size(); ++i) {
            std::wstring project = lines[i].substr(lines[i].rfind(L' ') + 1);
            std::wstring longForm(1024, L'\0');
            longForm.resize(GetLongPathNameW(project.c_str(), longForm.data(), 1024));
            names.push_back(longForm.substr(longForm.rfind(L'\\') + 1));
        }
        return names;
    };

    const test::ConsoleBatchRun first = test::RunConsoleBatch(changed, workspace.Path(L""));
    ASSERT_TRUE(first.ended);
    ASSERT_EQ(first.exitCode, 1u);
    ASSERT_EQ(builtSince(0), (std::vector<std::wstring>{L"AppDebug.vbp", L"AppRelease.vbp"}));

    std::vector<std::wstring> plan = changed;
    plan.push_back(L"/plan");
    const test::ConsoleBatchRun listed = test::RunConsoleBatch(plan, workspace.Path(L""));
    ASSERT_TRUE(listed.ended);
    bool said = false;
    for (const std::wstring& line : listed.lines) said = said || (Contains(line, L"AppDebug.vbp") && Contains(line, L"(前回失敗)"));
    EXPECT_TRUE(said) << testing::PrintToString(listed.out);

    const test::ConsoleBatchRun second = test::RunConsoleBatch(changed, workspace.Path(L""));
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(second.exitCode, 1u) << "a failure turned green";
    EXPECT_EQ(builtSince(2), std::vector<std::wstring>{L"AppDebug.vbp"});

    // Mended: built, and from then on current by the times.
    workspace.tree().MakeFile(L"Src\\AppDebug.vbp", output);
    for (const size_t builds : {1u, 0u}) {
        const size_t before = workspace.CommandLines().size();
        const test::ConsoleBatchRun run = test::RunConsoleBatch(changed, workspace.Path(L""));
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(builtSince(before).size(), builds);
    }
}

// Killed while a build hangs, a second or so after another ended: the trace
// and the page beside the record (here its copy beside /log's) both hold the
// build that ended, since each is written at most a second after a change,
// also when nothing happens after it; the page from the batch's start on.
TEST_F(ConsoleEndToEndTest, ARunKilledWhileABuildHangsKeepsItsTraceAndPage) {
    workspace.MakeProject(L"Src\\a.vbp");
    // Below the base: built after it.
    workspace.tree().MakeFile(L"Src\\z\\hang.vbp", "StandinNeverEnd=1\r\n");
    const std::wstring trace = workspace.Path(L"trace.json");
    const std::wstring log = workspace.Path(L"record.log");
    const std::wstring page = workspace.Path(L"record.html");
    test::ConsoleBatchDriver batch;
    ASSERT_TRUE(batch.Start({L"/make32", Dir(L"Src"), L"/trace", trace, L"/log", log}, workspace.Path(L"")));
    ASSERT_TRUE(test::LumbrelDriver::WaitUntil([&] { return workspace.CommandLines().size() == 2; }, 60s));
    // The only event of "a.vbp" the trace can hold once it has ended.
    const auto traceHoldsTheEnd = [&] {
        const std::optional<test::JsonValue> parsed = test::ParseJson(test::ReadBytes(trace));
        if (!parsed) return false;
        for (const test::JsonValue& event : (*parsed)["traceEvents"].items) {
            if (event["name"].text == "a.vbp" && event["args"]["outcome"].text == ToUtf8(L"正常終了")) return true;
        }
        return false;
    };
    const bool traced = test::LumbrelDriver::WaitUntil(traceHoldsTheEnd, 60s);
    const bool paged = test::LumbrelDriver::WaitUntil(
        [&] { return test::ReadBytes(page).find("a.vbp") != std::string::npos; }, 60s);
    const bool hanging = workspace.CommandLines().size() == 2 && test::UnixProcessesWith({"VB32.EXE", ToUtf8(Marker())}).size() == 1;
    batch.Kill();
    test::EndRunningCopies(builder32, 1);

    EXPECT_TRUE(traced) << test::ReadBytes(trace);
    EXPECT_TRUE(paged) << "no page, or one without the build that ended";
    EXPECT_TRUE(hanging) << "the other build was not running meanwhile";
    EXPECT_TRUE(test::ParseJson(test::ReadBytes(trace)).has_value());
}

// A project decided without a builder waits at most a second for the
// report, also while a build runs on that nobody knows the end of: a run
// killed then leaves it in the report.
TEST_F(ConsoleEndToEndTest, AnUpToDateProjectIsInTheReportWithinASecondWhileAnotherBuildHangs) {
    workspace.tree().MakeFile(L"Src\\hang.vbp", "Type=Exe\r\nExeName32=\"hang.exe\"\r\nStandinNeverEnd=1\r\n");
    workspace.tree().MakeFile(L"Src\\z\\up.vbp", "Type=Exe\r\nExeName32=\"up.exe\"\r\n");
    workspace.tree().MakeFile(L"Src\\z\\up.exe", "built");
    const std::wstring report = workspace.Path(L"report.xml");
    test::ConsoleBatchDriver batch;
    ASSERT_TRUE(batch.Start({L"/make32", Dir(L"Src"), L"/changed", L"/jobs", L"2", L"/junit", report},
                            workspace.Path(L"")));
    const auto upToDateInReport = [&] {
        const test::ReadReport junit = test::ReadJUnitReport(report);
        for (const test::ReadTestCase& testCase : junit.cases) {
            if (testCase.attributes.at(L"name") == L"z\\up.vbp")
                return testCase.skipped && testCase.skip.at(L"message") == L"最新";
        }
        return false;
    };
    const bool written = test::LumbrelDriver::WaitUntil(upToDateInReport, 60s);
    const bool hanging = workspace.CommandLines().size() == 1;  // its builder never ends
    batch.Kill();
    FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != batch.ProcessId() || lstrcmpiW(entry.szExeFile, L"VB32.EXE") != 0)
            continue;
        KernelHandle builder(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (builder && TerminateProcess(builder.get(), 1)) WaitForSingleObject(builder.get(), 10000);
    }
    EXPECT_TRUE(written) << "the up-to-date project never reached the report";
    EXPECT_TRUE(hanging) << "the other build was not running meanwhile";
}

}  // namespace
}  // namespace lumbrel

// The batch through the real Lumbrel.exe, with copies of the stand-in builder
// named by "VB.INI": select, build, answer the confirmation, read the status
// line, the selection and the builder's log afterwards; and a close while a
// build runs, which ends the program at once and leaves the builder running.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_record.h"
#include "batch/standin_fixture.h"
#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "settings/ini_value.h"
#include "settings/windows_dir_files.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "window/control_ids.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;
namespace id = control_id;

constexpr wchar_t kWorkDir[] = L"Work Files";  // a space, so the short form differs
constexpr wchar_t kBuilding[] = L"のｺﾝﾊﾟｲﾙ中...";
constexpr wchar_t kBuilt[] = L"のｺﾝﾊﾟｲﾙ 正常終了";
constexpr wchar_t kFailed[] = L"のｺﾝﾊﾟｲﾙ 異常終了";

std::wstring ShortPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return std::wstring(buffer, length < MAX_PATH ? length : 0);
}

// The running child of that process with that file name, opened to be waited for.
KernelHandle ChildProcess(DWORD parentId, const std::wstring& exeName) {
    // A failed snapshot is INVALID_HANDLE_VALUE, as with a file.
    FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return {};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == parentId && lstrcmpiW(entry.szExeFile, exeName.c_str()) == 0)
            return KernelHandle(
                OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    }
    return {};
}

class BatchEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        builder32 = workspace.InstallBuilder(L"VB\\VB32.EXE");
        builder16 = workspace.InstallBuilder(L"VB\\VB.EXE");
        test::WriteIniBytes(vbIni.path(), "[Visual Basic]\r\nvb32location=" + ToAnsi(builder32) +
                                              "\r\nvb16location=" + ToAnsi(builder16) + "\r\n");
        test::WriteIniBytes(settingsFile.path(), test::SettingsBytes(0, 0));
    }

    std::wstring Project(const std::wstring& name) const {
        return workspace.Path(std::wstring(kWorkDir) + L"\\" + name);
    }

    // Starts the program in the work directory and waits until it lists `count` projects.
    void StartWithProjects(size_t count) {
        ASSERT_TRUE(lumbrel.Start(workspace.Path(kWorkDir))) << "cannot start the program";
        ASSERT_NE(lumbrel.FindMainWindow(60s), nullptr);
        const std::wstring counted = std::to_wstring(count) + L"個のVBPﾌｧｲﾙ";
        ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == counted; }, 60s))
            << testing::PrintToString(lumbrel.StatusText());
        ASSERT_TRUE(lumbrel.IsEnabled(id::kCmdExec32)) << "the builder named by VB.INI was not found";
    }

    // Presses cmdExec32 and answers its confirmation with OK.
    void Build32() {
        lumbrel.Click(id::kCmdExec32);
        ASSERT_NO_FATAL_FAILURE(ConfirmBuild32());
    }

    void ConfirmBuild32() {
        HWND box = lumbrel.FindMessageBox(60s);
        ASSERT_NE(box, nullptr) << "no confirmation";
        EXPECT_EQ(test::LumbrelDriver::MessageBoxText(box), L"ｺﾝﾊﾟｲﾙを実行しますか？ (32ﾋﾞｯﾄ版)");
        wchar_t title[64] = {};
        GetWindowTextW(box, title, 64);
        EXPECT_STREQ(title, L"Lumbrel");
        test::LumbrelDriver::PressOk(box);
    }

    void WaitForTheBatchToEnd() {
        ASSERT_TRUE(lumbrel.WaitUntil(
            [&] {
                const std::wstring status = lumbrel.StatusText();
                return !lumbrel.IsEnabled(id::kCmdStop) &&
                       (status.ends_with(kBuilt) || status.ends_with(kFailed));
            },
            60s))
            << testing::PrintToString(lumbrel.StatusText());
    }

    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
    test::StandinWorkspace workspace;
    std::wstring builder32;
    std::wstring builder16;
    test::LumbrelDriver lumbrel;
};

TEST_F(BatchEndToEndTest, SelectedProjectsAreBuiltInListOrderTheBuiltOnesDeselectedTheFailingOneKept) {
    const std::map<std::wstring, unsigned> exitCodes{
        {L"alpha.vbp", 0}, {L"bravo.vbp", 1}, {L"charlie.vbp", 0}, {L"delta.vbp", 0}};
    for (const auto& [name, code] : exitCodes)
        workspace.MakeProject(std::wstring(kWorkDir) + L"\\" + name, code, 200);
    ASSERT_NO_FATAL_FAILURE(StartWithProjects(exitCodes.size()));

    // The platform decides the list's order; the batch follows it.
    const std::vector<std::wstring> entries = lumbrel.ListEntries();
    ASSERT_EQ(entries.size(), exitCodes.size());
    std::vector<int> selected;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        ASSERT_TRUE(exitCodes.contains(entries[i])) << testing::PrintToString(entries[i]);
        if (entries[i] == L"delta.vbp") continue;
        lumbrel.SetSelected(i, true);
        selected.push_back(i);
    }

    ASSERT_NO_FATAL_FAILURE(Build32());
    ASSERT_NO_FATAL_FAILURE(WaitForTheBatchToEnd());

    // The last selected project's outcome, after its full path although the list shows it relative.
    const std::wstring last = entries[static_cast<size_t>(selected.back())];
    EXPECT_EQ(lumbrel.StatusText(), Project(last) + (exitCodes.at(last) == 0 ? kBuilt : kFailed));
    for (int i = 0; i < static_cast<int>(entries.size()); ++i)
        EXPECT_EQ(lumbrel.IsSelected(i), entries[static_cast<size_t>(i)] == L"bravo.vbp")
            << testing::PrintToString(entries[static_cast<size_t>(i)]);

    std::vector<std::wstring> expectedCalls;
    for (int i : selected) {
        const std::wstring shortPath = ShortPath(Project(entries[static_cast<size_t>(i)]));
        ASSERT_EQ(shortPath.find(L' '), std::wstring::npos) << testing::PrintToString(shortPath);
        expectedCalls.push_back(builder32 + L" /MAKE " + shortPath);
    }
    ASSERT_EQ(builder32.find(L' '), std::wstring::npos) << "a quoted builder path would change the lines";
    EXPECT_EQ(workspace.CommandLines(), expectedCalls);

    // At rest again: every control the batch disabled is back, cmdStop off with its caption.
    for (int control : {id::kDrive1, id::kDir1, id::kCmdSelectAll, id::kCmdReleaseAll, id::kOptSearch0,
                        id::kCmdExec32, id::kCmdExec16})
        EXPECT_TRUE(lumbrel.IsEnabled(control)) << control;
    EXPECT_EQ(lumbrel.ControlText(id::kCmdStop), L"ｺﾝﾊﾟｲﾙ停止");

    lumbrel.Close();
    DWORD exitCode = 1;
    ASSERT_TRUE(lumbrel.WaitForExit(20s, exitCode));
    EXPECT_EQ(exitCode, 0u);
}

TEST_F(BatchEndToEndTest, ClosingWhileABuildRunsEndsTheProgramLeavesTheBuilderToFinishAndSavesTheSettings) {
    // It runs until the test ends it: a program waiting for its builder could not end before it.
    workspace.tree().MakeFile(std::wstring(kWorkDir) + L"\\slow.vbp", "StandinNeverEnd=1\r\n");
    ASSERT_NO_FATAL_FAILURE(StartWithProjects(1));
    lumbrel.SetSelected(0, true);
    ASSERT_NO_FATAL_FAILURE(Build32());
    ASSERT_TRUE(lumbrel.WaitUntil(
        [&] {
            return lumbrel.StatusText() == Project(L"slow.vbp") + kBuilding &&
                   workspace.CommandLines().size() == 1;
        },
        60s))
        << testing::PrintToString(lumbrel.StatusText());
    KernelHandle builder = ChildProcess(lumbrel.ProcessId(), L"VB32.EXE");
    ASSERT_TRUE(builder) << "the builder's process was not found";

    // chkABSPath stays usable during a batch; what it shows must reach the settings file.
    lumbrel.Click(id::kChkABSPath);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.IsChecked(id::kChkABSPath); }, 60s));
    lumbrel.Close();
    DWORD exitCode = 1;
    ASSERT_TRUE(lumbrel.WaitForExit(30s, exitCode)) << "still running after the close";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(WaitForSingleObject(builder.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the builder ended before the program: the close waited for it";

    EXPECT_EQ(test::SavedSettings().iShowAbsolutePath, 1);

    EXPECT_EQ(test::EndRunningCopies(builder32, 0), 1) << "the builder did not run on";
    EXPECT_EQ(workspace.CommandLines(),
              (std::vector<std::wstring>{builder32 + L" /MAKE " + ShortPath(Project(L"slow.vbp"))}));
}

// Clicks posted to both build buttons as automation tools post them (button
// messages, which the disabled owner of a message box does not stop), while
// the confirmation is open and again while the batch runs: one question, and
// each project built once.
TEST_F(BatchEndToEndTest, ABuildButtonDoesNothingWhileABatchIsConfirmedOrRuns) {
    for (const wchar_t* name : {L"alpha.vbp", L"bravo.vbp", L"charlie.vbp"})
        workspace.MakeProject(std::wstring(kWorkDir) + L"\\" + name, 0, 1000);
    ASSERT_NO_FATAL_FAILURE(StartWithProjects(3));
    for (int i = 0; i < 3; ++i) lumbrel.SetSelected(i, true);

    lumbrel.MouseClick(id::kCmdExec32);
    HWND box = lumbrel.FindMessageBox(60s);
    ASSERT_NE(box, nullptr) << "no confirmation";
    lumbrel.MouseClick(id::kCmdExec32);
    lumbrel.MouseClick(id::kCmdExec16);
    EXPECT_FALSE(lumbrel.WaitUntil([&] { return lumbrel.MessageBoxCount() > 1; }, 1500ms))
        << "a second confirmation opened";
    // Every box that opened is answered, so that a fault ends as a failure, not a hang.
    while (HWND open = lumbrel.FindMessageBox(300ms)) {
        test::LumbrelDriver::PressOk(open);
        lumbrel.WaitUntil([&] { return !IsWindow(open); }, 60s);
    }

    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText().ends_with(kBuilding); }, 60s));
    lumbrel.MouseClick(id::kCmdExec32);
    lumbrel.MouseClick(id::kCmdExec16);
    EXPECT_FALSE(lumbrel.WaitUntil([&] { return lumbrel.MessageBoxCount() > 0; }, 1000ms))
        << "a click during the batch asked again";
    ASSERT_NO_FATAL_FAILURE(WaitForTheBatchToEnd());

    const std::vector<std::wstring> calls = workspace.CommandLines();
    ASSERT_EQ(calls.size(), 3u) << "each project once";
    for (const std::wstring& call : calls) EXPECT_TRUE(call.starts_with(builder32 + L" /MAKE ")) << call;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(lumbrel.IsSelected(i));
}

// The builder found in the current directory (no location in VB.INI, no
// stored path) is the one that runs, though a file of the same name lies
// beside Lumbrel.exe, where CreateProcess would look for a bare name first.
TEST_F(BatchEndToEndTest, TheBuilderFoundIsTheOneThatRunsNotADecoyBesideTheProgram) {
    const std::wstring programPath = test::LumbrelExePath();
    const std::wstring decoy = programPath.substr(0, programPath.find_last_of(L'\\') + 1) + L"VB32.EXE";
    ASSERT_TRUE(CopyFileW(StandinBuilderPath().c_str(), decoy.c_str(), FALSE));
    struct Removed {
        std::wstring path;
        ~Removed() { DeleteFileW(path.c_str()); }
    } removeDecoy{decoy};
    test::WriteIniBytes(vbIni.path(), "[Visual Basic]\r\n");
    const std::wstring found = workspace.InstallBuilder(std::wstring(kWorkDir) + L"\\VB32.EXE");
    workspace.MakeProject(std::wstring(kWorkDir) + L"\\p.vbp");
    ASSERT_NO_FATAL_FAILURE(StartWithProjects(1));
    lumbrel.SetSelected(0, true);

    lumbrel.MouseClick(id::kCmdExec32);
    ASSERT_NO_FATAL_FAILURE(ConfirmBuild32());
    ASSERT_NO_FATAL_FAILURE(WaitForTheBatchToEnd());

    EXPECT_EQ(lumbrel.StatusText(), Project(L"p.vbp") + kBuilt);
    const std::vector<std::string> startups = workspace.Startups();
    ASSERT_EQ(startups.size(), 1u);
    const std::wstring ran = test::FromUtf8(startups[0].substr(startups[0].find(" module=") + 8));
    EXPECT_EQ(CompareStringOrdinal(ran.c_str(), -1, found.c_str(), -1, TRUE), CSTR_EQUAL)
        << testing::PrintToString(ran) << " ran instead of " << testing::PrintToString(found);
    // Its full path has a space ("Work Files"): quoted as ever.
    EXPECT_EQ(workspace.CommandLines(),
              (std::vector<std::wstring>{L"\"" + found + L"\" /MAKE " + ShortPath(Project(L"p.vbp"))}));
}

std::vector<std::wstring> RecordsIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileW((folder + L"\\batch-*.log").c_str(), &found));
    if (!search) return names;
    do names.push_back(folder + L"\\" + found.cFileName);
    while (FindNextFileW(search.get(), &found));
    return names;
}

// A tree like the demo's, with the error text recorded and a time limit set in
// the settings file, long enough for the two that end by themselves on any
// machine: one project builds, one fails with its error text, one never ends.
// The window's outcomes, and the record read back.
TEST_F(BatchEndToEndTest, ABatchWithErrorTextAndATimeLimitIsRecorded) {
    test::WriteIniBytes(settingsFile.path(), test::SettingsBytes(0, 0) + "[" + ToAnsi(L"ﾋﾞﾙﾄﾞ") +
                                                 "]\r\niCaptureErrors=1\r\niTimeoutSeconds=15\r\n");
    const std::wstring dir = std::wstring(kWorkDir) + L"\\";
    workspace.tree().MakeFile(dir + L"Builds\\Builds.vbp", "Type=Exe\r\nStandinRunMs=200\r\n");
    workspace.tree().MakeFile(dir + L"Fails\\Fails.vbp",
                              "Type=Exe\r\nStandinExitCode=1\r\nStandinErrorBox=1\r\nStandinError=" +
                                  ToAnsi(L"Fails.frm(7): 変数が定義されていません。") + "\r\n");
    workspace.tree().MakeFile(dir + L"Hangs\\Hangs.vbp", "Type=Exe\r\nStandinNeverEnd=1\r\n");
    const std::wstring folder = BatchRecordFolder();
    const std::vector<std::wstring> before = RecordsIn(folder);
    ASSERT_NO_FATAL_FAILURE(StartWithProjects(3));
    const std::vector<std::wstring> entries = lumbrel.ListEntries();
    for (int i = 0; i < 3; ++i) lumbrel.SetSelected(i, true);

    lumbrel.MouseClick(id::kCmdExec32);
    ASSERT_NO_FATAL_FAILURE(ConfirmBuild32());
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.IsEnabled(id::kCmdStop); }, 60s)) << "no batch";
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return !lumbrel.IsEnabled(id::kCmdStop); }, 120s)) << "no end";

    std::map<std::wstring, std::wstring> outcomes{
        {L"Builds", L"正常終了"}, {L"Fails", L"異常終了"}, {L"Hangs", L"時間切れ"}};
    for (int i = 0; i < 3; ++i) {
        const std::wstring name =
            entries[static_cast<size_t>(i)].substr(0, entries[static_cast<size_t>(i)].find(L'\\'));
        EXPECT_EQ(lumbrel.IsSelected(i), name != L"Builds") << testing::PrintToString(name);
    }
    const std::wstring lastName = entries.back().substr(0, entries.back().find(L'\\'));
    EXPECT_EQ(lumbrel.StatusText(), Project(entries.back()) + L"のｺﾝﾊﾟｲﾙ " + outcomes.at(lastName));

    std::vector<std::wstring> added;
    for (const std::wstring& record : RecordsIn(folder)) {
        if (std::find(before.begin(), before.end(), record) == before.end()) added.push_back(record);
    }
    ASSERT_EQ(added.size(), 1u) << "one new record";
    std::string bytes = test::ReadBytes(added[0]);
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    std::vector<std::wstring> lines;
    for (const std::string& line : test::SplitLines(bytes.substr(3))) lines.push_back(test::FromUtf8(line));
    ASSERT_EQ(lines.size(), 8u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(L"  開始  ﾋﾞﾙﾀﾞ " + builder32 + L"  3個のﾌﾟﾛｼﾞｪｸﾄ"), std::wstring::npos)
        << testing::PrintToString(lines[0]);
    size_t line = 1;
    for (const std::wstring& entry : entries) {
        const std::wstring name = entry.substr(0, entry.find(L'\\'));
        ASSERT_LT(line, lines.size());
        EXPECT_NE(lines[line].find(L"  " + outcomes.at(name) + L"  終了ｺｰﾄﾞ "), std::wstring::npos)
            << testing::PrintToString(lines[line]);
        EXPECT_TRUE(lines[line].ends_with(L"  " + Project(entry))) << testing::PrintToString(lines[line]);
        ++line;
        if (name == L"Fails") {
            ASSERT_LT(line, lines.size());
            EXPECT_EQ(lines[line], L"    Fails.frm(7): 変数が定義されていません。");
            ++line;
        }
        // What the builder that its limit ended showed: its window.
        if (name == L"Hangs") {
            ASSERT_LT(line + 1, lines.size());
            EXPECT_EQ(lines[line], L"    終了させたときに表示されていたｳｨﾝﾄﾞｳ:");
            EXPECT_TRUE(lines[line + 1].starts_with(L"        Stand-in builder - "))
                << testing::PrintToString(lines[line + 1]);
            line += 2;
        }
    }
    EXPECT_NE(
        lines.back().find(L"  終了  正常終了 1、異常終了 1、時間切れ 1、未実行 0  最後まで実行しました"),
        std::wstring::npos)
        << testing::PrintToString(lines.back());
}

// The newest record in the folder that was not there before.
std::vector<std::wstring> NewRecordLines(const std::wstring& folder,
                                         const std::vector<std::wstring>& before) {
    std::vector<std::wstring> lines;
    for (const std::wstring& record : RecordsIn(folder)) {
        if (std::find(before.begin(), before.end(), record) != before.end()) continue;
        std::string bytes = test::ReadBytes(record);
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        for (const std::string& line : test::SplitLines(bytes)) lines.push_back(test::FromUtf8(line));
    }
    return lines;
}

// The window closed, or a WM_QUIT posted, while the first of two builds runs:
// the program ends at once, leaves the builder running, saves its settings,
// and its record has the running project interrupted, the other not run and
// an end line that says why.
class BatchEndEndToEndTest : public BatchEndToEndTest, public testing::WithParamInterface<bool> {};

TEST_P(BatchEndEndToEndTest, TheProgramsEndDuringABatchFinishesItsRecordAndSaves) {
    const bool quit = GetParam();
    for (const wchar_t* name : {L"one.vbp", L"two.vbp"})
        workspace.MakeProject(std::wstring(kWorkDir) + L"\\" + name, 0, 8000);
    const std::vector<std::wstring> before = RecordsIn(BatchRecordFolder());
    ASSERT_NO_FATAL_FAILURE(StartWithProjects(2));
    const std::vector<std::wstring> entries = lumbrel.ListEntries();
    lumbrel.SetSelected(0, true);
    lumbrel.SetSelected(1, true);
    ASSERT_NO_FATAL_FAILURE(Build32());
    const std::wstring first = Project(entries[0]);
    ASSERT_TRUE(lumbrel.WaitUntil(
        [&] { return lumbrel.StatusText() == first + kBuilding && workspace.CommandLines().size() == 1; },
        30s));
    KernelHandle builder = ChildProcess(lumbrel.ProcessId(), L"VB32.EXE");
    ASSERT_TRUE(builder) << "the builder's process was not found";
    lumbrel.Click(id::kChkABSPath);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.IsChecked(id::kChkABSPath); }, 20s));

    if (quit) {
        PostMessageW(lumbrel.FindMainWindow(1s), WM_QUIT, 0, 0);
    } else {
        lumbrel.Close();
    }
    DWORD exitCode = 1;
    ASSERT_TRUE(lumbrel.WaitForExit(30s, exitCode)) << "still running after the end";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(WaitForSingleObject(builder.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the builder ended before the program: the end waited for it";
    EXPECT_EQ(test::SavedSettings().iShowAbsolutePath, 1) << "the settings were not saved";

    const std::vector<std::wstring> lines = NewRecordLines(BatchRecordFolder(), before);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[1].ends_with(L"  中断  " + first)) << testing::PrintToString(lines[1]);
    EXPECT_EQ(lines[2], L"-  未実行  " + Project(entries[1]));
    EXPECT_TRUE(
        lines[3].ends_with(L"  終了  正常終了 0、異常終了 0、時間切れ 0、未実行 1、中断 1  "
                           L"ｳｨﾝﾄﾞｳが閉じられたため中断しました"))
        << testing::PrintToString(lines[3]);
    ASSERT_EQ(WaitForSingleObject(builder.get(), 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(workspace.CommandLines().size(), 1u) << "the second project was started";
}

INSTANTIATE_TEST_SUITE_P(How, BatchEndEndToEndTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Quit" : "Close");
                         });

}  // namespace
}  // namespace lumbrel

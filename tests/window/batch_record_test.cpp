// The batch's record, the builder's error text and the time limit, through the
// batch over real controls and real builds by the stand-in builder.
#include "batch/batch_record.h"

#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "window/batch_fixture.h"
#include "batch/command_line_paths.h"
#include "support/wait_until.h"
#include "support/xml_file.h"
#include "toolkit/encoding.h"
#include "toolkit/report_text.h"

namespace lumbrel {
namespace {

using test::BatchFixture;
using Texts = std::vector<std::wstring>;

// A record line's time, as it starts every line but a "not run" one.
constexpr wchar_t kTime[] = L"\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}";

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(search.get(), &found));
    return names;
}

// The line is the pattern (times and seconds as regular expressions) and then
// two spaces and the path, taken as it is.
bool LineIs(const std::wstring& line, const std::wstring& pattern, const std::wstring& path) {
    const std::wstring tail = L"  " + path;
    if (!line.ends_with(tail)) return false;
    return std::regex_match(line.substr(0, line.size() - tail.size()), std::wregex(pattern));
}

class BatchRecordTest : public BatchFixture {
protected:
    // The one record in the folder: its bytes, and its lines without their CRLF.
    std::string RecordBytes() {
        std::vector<std::wstring> files = FilesIn(recordFolder);
        // Each record's picture beside it.
        std::erase_if(files, [](const std::wstring& name) { return name.ends_with(L".html"); });
        EXPECT_EQ(files.size(), 1u) << "one record per batch";
        if (files.empty()) return {};
        EXPECT_TRUE(std::regex_match(files[0], std::wregex(L"batch-\\d{8}-\\d{6}\\.log")))
            << testing::PrintToString(files[0]);
        return test::ReadBytes(recordFolder + L"\\" + files[0]);
    }
    Texts RecordLines() {
        std::string bytes = RecordBytes();
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        Texts lines;
        for (const std::string& line : test::SplitLines(bytes)) lines.push_back(test::FromUtf8(line));
        return lines;
    }
    // Lists the projects folder with these files as its projects, in the list's
    // order whatever the folder gives, and selects them all.
    void ListProjects(const std::vector<std::string>& contents) {
        for (size_t i = 0; i < contents.size(); ++i)
            workspace.tree().MakeFile(L"Work Files\\P" + std::to_wstring(i) + L".vbp");
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(contents.size()); ++i) all.push_back(i);
        ListAndSelect(all);
        for (size_t i = 0; i < contents.size(); ++i)
            test::WriteBytes(PathOf(static_cast<int>(i)), contents[i]);
    }
    std::wstring Line(const wchar_t* outcome, const wchar_t* exitCode) const {
        return std::wstring(kTime) + L"  " + outcome + L"  終了ｺｰﾄﾞ " + exitCode + L"  \\d+\\.\\d秒";
    }
};

TEST_F(BatchRecordTest, BuiltFailedAndStoppedBeforeTheThirdAreEachRecorded) {
    ListProjects(
        {"StandinExitCode=0\r\n", "StandinExitCode=1\r\nStandinRunMs=300\r\n", "StandinExitCode=0\r\n"});
    bool stopped = false;
    services.onYield = [&](int) {
        if (!stopped && !statusTexts.empty() && statusTexts.back() == PathOf(1) + kBuildingSuffix) {
            Click(stop);
            stopped = true;
        }
    };
    Texts progress;
    batch->onProgressText = [&](const std::wstring& text) { progress.push_back(text); };

    Click(exec32);

    const std::string bytes = RecordBytes();
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF")) << "UTF-8 with a byte order mark";
    size_t lineFeeds = 0, lineEnds = 0;
    for (size_t at = 0; (at = bytes.find('\n', at)) != std::string::npos; ++at, ++lineFeeds) {
        if (at > 0 && bytes[at - 1] == '\r') ++lineEnds;
    }
    EXPECT_EQ(lineFeeds, lineEnds) << "CRLF line ends only";
    const Texts lines = RecordLines();
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::wregex(std::wstring(kTime) + L"  開始  ﾋﾞﾙﾀﾞ .*  3個のﾌﾟﾛｼﾞｪｸﾄ  制限なし  ﾋﾞﾙﾄﾞ順 一覧の順")))
        << testing::PrintToString(lines[0]);
    EXPECT_NE(lines[0].find(L"ﾋﾞﾙﾀﾞ " + vb32 + L"  "), std::wstring::npos) << "the builder's full path";
    EXPECT_TRUE(LineIs(lines[1], Line(L"正常終了", L"0"), PathOf(0))) << testing::PrintToString(lines[1]);
    EXPECT_TRUE(LineIs(lines[2], Line(L"異常終了", L"1"), PathOf(1))) << testing::PrintToString(lines[2]);
    EXPECT_EQ(lines[3], L"-  未実行  " + PathOf(2));
    EXPECT_TRUE(std::regex_match(
        lines[4], std::wregex(std::wstring(kTime) +
                              L"  終了  正常終了 1、異常終了 1、時間切れ 0、未実行 1  停止されました")))
        << testing::PrintToString(lines[4]);
    // The batch's picture beside its record: a bar for each of the two builds.
    const std::vector<std::wstring> pages = FilesIn(recordFolder);
    ASSERT_EQ(pages.size(), 2u) << testing::PrintToString(pages);
    const std::wstring page = recordFolder + L"\\" + (pages[0].ends_with(L".html") ? pages[0] : pages[1]);
    const test::XmlFile xml(page, L"xmlns:s='http://www.w3.org/2000/svg'");
    ASSERT_TRUE(xml.Parsed()) << testing::PrintToString(xml.Error());
    EXPECT_EQ(xml.Count(L"(//s:svg)[1]//s:rect[starts-with(@class, 'bar')]"), 2u);
    // The window's own report is as it always was.
    EXPECT_EQ(statusTexts, (Texts{PathOf(0) + kBuildingSuffix, PathOf(0) + kBuildSucceededSuffix,
                                  PathOf(1) + kBuildingSuffix, PathOf(1) + kBuildFailedSuffix}));
    // Done of selected, the error state from the first failure on; the hidden
    // test window is never the active one, so the button flashes at the end.
    EXPECT_EQ(taskbar.calls,
              (std::vector<std::string>{"progress 0/3", "progress 1/3", "error 2/3", "clear", "flash"}));
    // The second panel counts the failures from the first on, so that one
    // stays in sight when later status texts have written over its own.
    EXPECT_EQ(progress, (Texts{L"実行中 1  完了 0/3", L"実行中 0  完了 1/3", L"実行中 1  完了 1/3",
                               L"実行中 0  完了 2/3  異常 1"}));
}

TEST_F(BatchRecordTest, RecordsLiveUnderTheLocalApplicationDataFolderNamedByTheirStart) {
    wchar_t localData[MAX_PATH] = {};
    ASSERT_NE(GetEnvironmentVariableW(L"LOCALAPPDATA", localData, MAX_PATH), 0u);
    EXPECT_EQ(BatchRecordFolder(), std::wstring(localData) + L"\\Lumbrel");

    SYSTEMTIME start{};
    start.wYear = 2026, start.wMonth = 12, start.wDay = 20, start.wHour = 7, start.wMinute = 5,
    start.wSecond = 9;
    EXPECT_EQ(BatchRecordName(start), L"batch-20261220-070509.log");
    const std::wstring folder = workspace.Path(L"New Folder");  // made by the first record
    BuildOptions options;
    options.builderPath = vb32;
    BatchRecord first(folder, start, options, 1);
    BatchRecord second(folder, start, options, 1);
    EXPECT_EQ(first.Path(), folder + L"\\batch-20261220-070509.log");
    EXPECT_EQ(second.Path(), folder + L"\\batch-20261220-070509-2.log") << "two batches in one second";
    Sleep(50);
    second.AddEnd(LocalNow(), PathOf(0), EndOfKind(EndKind::NotRun));
    EXPECT_EQ(LatestBatchRecord(folder), second.Path());
}

// A project whose short form cannot be had (gone since it was listed): the
// record says why under its line, as the console and the report do.
TEST_F(BatchRecordTest, AProjectWithoutAShortPathHasItsReasonInTheRecord) {
    ListProjects({"StandinExitCode=0\r\n"});
    ASSERT_TRUE(DeleteFileW(PathOf(0).c_str()));

    Click(exec32);

    const Texts lines = RecordLines();
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_TRUE(LineIs(lines[1], Line(L"異常終了", L"-"), PathOf(0))) << testing::PrintToString(lines[1]);
    EXPECT_TRUE(lines[2].starts_with(L"    短いﾊﾟｽ (8.3 形式) を得られません: ")) << testing::PrintToString(lines[2]);
}

// A read-only output fails its project before a builder starts: no bar, so a
// mark in the batch's picture with the reason, at the moment it was decided.
TEST_F(BatchRecordTest, AReadOnlyOutputIsAMarkInTheTimeline) {
    plan.dependencyOrder = true;  // reads the project files, and so knows the output
    ListProjects({"Type=Exe\r\nExeName32=\"Tool.exe\"\r\nStandinExitCode=0\r\n"});
    const std::wstring output = workspace.Path(L"Work Files\\Tool.exe");
    test::WriteBytes(output, "MZ checked in");
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY));

    Click(exec32);
    SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_TRUE(workspace.CommandLines().empty()) << "a builder was started";
    std::vector<std::wstring> pages = FilesIn(recordFolder);
    std::erase_if(pages, [](const std::wstring& name) { return !name.ends_with(L".html"); });
    ASSERT_EQ(pages.size(), 1u) << testing::PrintToString(FilesIn(recordFolder));
    const test::XmlFile xml(recordFolder + L"\\" + pages[0], L"xmlns:h='http://www.w3.org/1999/xhtml'");
    ASSERT_TRUE(xml.Parsed()) << testing::PrintToString(xml.Error());
    // Among the failures, with its word and reason in cells of their own.
    const Texts cells = xml.Texts(L"//h:table[@class = 'failures']//h:td");
    const auto cell = [&](const std::wstring& text) { return std::find(cells.begin(), cells.end(), text) != cells.end(); };
    EXPECT_TRUE(cell(L"異常終了")) << testing::PrintToString(cells);
    EXPECT_TRUE(cell(L"出力ﾌｧｲﾙが読み取り専用です: " + output)) << testing::PrintToString(cells);
    EXPECT_TRUE(cell(PathOf(0))) << testing::PrintToString(cells);
}

// Its folder is a file: no record, and the batch, its status texts and its
// messages are exactly as without one.
TEST_F(BatchRecordTest, ARecordThatCannotBeWrittenLeavesTheBatchUnchanged) {
    ListProjects({"StandinExitCode=0\r\n", "StandinExitCode=1\r\n"});
    recordFolder = workspace.Path(L"Records.file");
    test::WriteBytes(recordFolder, "not a folder");

    Click(exec32);

    EXPECT_EQ(BuiltProjects(), (Texts{PathOf(0), PathOf(1)}));
    EXPECT_EQ(statusTexts, (Texts{PathOf(0) + kBuildingSuffix, PathOf(0) + kBuildSucceededSuffix,
                                  PathOf(1) + kBuildingSuffix, PathOf(1) + kBuildFailedSuffix}));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, kConfirm32Message);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(States(), kIdle);
    EXPECT_EQ(test::ReadBytes(recordFolder), "not a folder");
    EXPECT_TRUE(batch->LastRecordFailed()) << "what the window's open-log command asks";

    recordFolder = workspace.Path(L"Records");
    Click(exec32);
    EXPECT_FALSE(batch->LastRecordFailed()) << "the next batch's record was written";
}

// The builder is given " /OUT " and a file of ours after the project; what it
// writes there (Shift-JIS) goes under the project's line, and the file is gone.
TEST_F(BatchRecordTest, CapturedErrorTextGoesUnderTheProjectAndItsFileIsDeleted) {
    captureErrors = true;
    ListProjects(
        {"StandinExitCode=1\r\nStandinError=" + ToAnsi(L"Form1.frm(12): 変数が定義されていません。") +
             "\r\nStandinError=" + ToAnsi(L"表示.bas(3): 構文エラー") + "\r\n",
         "StandinExitCode=0\r\n"});

    Click(exec32);

    const Texts calls = workspace.CommandLines();
    ASSERT_EQ(calls.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::wstring withoutCapture = L"\"" + vb32 + L"\" /MAKE " + ShortPathOf(PathOf(i)).value();
        const std::wstring& call = calls[static_cast<size_t>(i)];
        ASSERT_TRUE(call.starts_with(withoutCapture + L" /OUT ")) << testing::PrintToString(call);
        const std::wstring errorFile = call.substr(withoutCapture.size() + 6);
        EXPECT_EQ(errorFile.find(L' '), std::wstring::npos) << "a short path";
        EXPECT_FALSE(test::FileExists(errorFile)) << "left behind: " << testing::PrintToString(errorFile);
    }
    const Texts lines = RecordLines();
    ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
    EXPECT_TRUE(LineIs(lines[1], Line(L"異常終了", L"1"), PathOf(0))) << testing::PrintToString(lines[1]);
    EXPECT_EQ(lines[2], L"    Form1.frm(12): 変数が定義されていません。");
    EXPECT_EQ(lines[3], L"    表示.bas(3): 構文エラー");
    EXPECT_TRUE(LineIs(lines[4], Line(L"正常終了", L"0"), PathOf(1))) << testing::PrintToString(lines[4]);
    EXPECT_EQ(statusTexts, (Texts{PathOf(0) + kBuildingSuffix, PathOf(0) + kBuildFailedSuffix,
                                  PathOf(1) + kBuildingSuffix, PathOf(1) + kBuildSucceededSuffix}));
}

// One builder that never becomes idle and one that is idle but never ends,
// each past its limit: ended, reported and recorded as timed out, left
// selected, the next project built, and the window answering messages while
// each of them hangs. The batch's clock stands still until the window has
// answered during a hung build; then it is moved past the limit. So the
// project that builds at once is never near the limit however slow the
// machine, and the limit is long enough to spare it on the real clock too.
TEST_F(BatchRecordTest, ABuildPastItsLimitIsEndedBeforeAndAfterItBecameIdle) {
    constexpr std::uint32_t kLimitSeconds = 30;
    timeLimitSeconds = kLimitSeconds;
    services.clock = 0;
    ListProjects(
        {"StandinNeverIdle=1\r\nStandinNeverEnd=1\r\n", "StandinNeverEnd=1\r\n", "StandinExitCode=0\r\n"});
    auto builderWindowOf = [&](int index) {
        const std::wstring title = L"Stand-in builder - " + ShortPathOf(PathOf(index)).value();
        return FindWindowW(L"LumbrelStandinBuilder", title.c_str());
    };
    bool answered[2] = {false, false};
    std::atomic<int> hungAndAnswered{0};
    int clockMoves = 0;
    services.onYield = [&](int) {
        if (clockMoves < hungAndAnswered) {
            *services.clock += kLimitSeconds * 1000 + 1;
            ++clockMoves;
        }
    };
    HWND window = parent.hwnd();
    std::thread asker([&] {
        for (int index : {0, 1}) {
            // Visible, not only made: the windows the batch keeps for the record
            // are the builder's visible ones, and a window is found before it shows.
            if (!test::WaitUntil([&] {
                    const HWND builder = builderWindowOf(index);
                    return builder != nullptr && IsWindowVisible(builder);
                }))
                return;
            DWORD_PTR result = 0;
            answered[index] = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result) != 0 &&
                              builderWindowOf(index) != nullptr;
            ++hungAndAnswered;
            PostMessageW(window, WM_NULL, 0, 0);  // wakes the wait to find its limit passed
        }
    });

    Click(exec32);
    asker.join();

    EXPECT_EQ(statusTexts, (Texts{PathOf(0) + kBuildingSuffix, PathOf(0) + kBuildTimedOutSuffix,
                                  PathOf(1) + kBuildingSuffix, PathOf(1) + kBuildTimedOutSuffix,
                                  PathOf(2) + kBuildingSuffix, PathOf(2) + kBuildSucceededSuffix}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(answered[0]) << "the window did not answer while a never-idle builder hung";
    EXPECT_TRUE(answered[1]) << "the window did not answer while an idle builder hung";
    EXPECT_TRUE(test::WaitUntil([&] { return !builderWindowOf(0) && !builderWindowOf(1); }))
        << "a hung builder is still running";
    const Texts lines = RecordLines();
    // Each ended builder's window, by its title, under its line.
    ASSERT_EQ(lines.size(), 9u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].ends_with(L"  3個のﾌﾟﾛｼﾞｪｸﾄ  制限 30秒  ﾋﾞﾙﾄﾞ順 一覧の順"))
        << testing::PrintToString(lines[0]);
    for (size_t at : {1u, 4u}) {
        EXPECT_TRUE(LineIs(lines[at], Line(L"時間切れ", L"-"), PathOf(at == 1 ? 0 : 1)))
            << testing::PrintToString(lines[at]);
        EXPECT_EQ(lines[at + 1], L"    終了させたときに表示されていたｳｨﾝﾄﾞｳ:");
        EXPECT_TRUE(lines[at + 2].starts_with(L"        Stand-in builder - ")) << testing::PrintToString(lines[at + 2]);
    }
    EXPECT_TRUE(std::regex_match(
        lines[8], std::wregex(std::wstring(kTime) +
                              L"  終了  正常終了 1、異常終了 0、時間切れ 2、未実行 0  最後まで実行しました")))
        << testing::PrintToString(lines[4]);
    EXPECT_EQ(States(), kIdle);
}

// Error text past a megabyte whose last character would be cut in two, with
// control characters in it, from a builder ending with a status code: the
// text up to the last whole character, a line saying how much was left out,
// the control characters replaced and the exit code in hex.
TEST_F(BatchRecordTest, LongErrorTextIsCutAfterAWholeCharacterAndControlCharactersAreReplaced) {
    captureErrors = true;
    // A line with control characters (13 bytes with its CRLF), 1047 lines of
    // 1000 bytes, then one whose "表" starts at the megabyte's last byte.
    std::string project = "StandinExitCode=0xC0000005\r\nStandinError=x\x1B[31my\x01z\rw\r\n";
    const std::string filler = "StandinError=" + std::string(998, 'e') + "\r\n";
    for (int i = 0; i < 1047; ++i) project += filler;
    const size_t before = 13 + 1047 * 1000;
    project += "StandinError=" + std::string((1 << 20) - 1 - before, 'a') + ToAnsi(L"表") + "tail\r\n";
    ListProjects({project});

    Click(exec32);

    const Texts lines = RecordLines();
    ASSERT_EQ(lines.size(), 1053u);
    EXPECT_TRUE(LineIs(lines[1], Line(L"異常終了", L"0xC0000005"), PathOf(0)))
        << testing::PrintToString(lines[1]);
    EXPECT_EQ(lines[2], L"    x\xFFFD[31my\xFFFDz\xFFFDw");
    EXPECT_EQ(lines[3], L"    " + std::wstring(998, L'e'));
    EXPECT_EQ(lines[1050], L"    " + std::wstring((1 << 20) - 1 - before, L'a'));
    // 表 (2 bytes), "tail" and its CRLF.
    EXPECT_EQ(lines[1051], L"    (ｴﾗｰ内容は先頭の 1 MB だけを記録しました。残りの 8ﾊﾞｲﾄは省略しました)");
}

// A builder that cannot be started, and error text that cannot be captured
// for want of a usable temporary folder: each said under its project.
TEST_F(BatchRecordTest, ABuilderThatCannotStartAndErrorTextThatCannotBeCapturedAreExplained) {
    ListProjects({"StandinExitCode=0\r\n"});
    const std::wstring builder = vb32;
    vb32 = workspace.Path(L"VB\\MISSING.EXE");

    Click(exec32);
    Texts lines = RecordLines();
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_TRUE(LineIs(lines[1], Line(L"異常終了", L"-"), PathOf(0))) << testing::PrintToString(lines[1]);
    EXPECT_EQ(lines[2], L"    ﾋﾞﾙﾀﾞを起動できません: " + SystemMessage(ERROR_FILE_NOT_FOUND));

    vb32 = builder;
    recordFolder = workspace.Path(L"Records of the second batch");
    captureErrors = true;
    const std::wstring missingTemp = workspace.Path(L"No Temp");
    std::wstring tmp(1024, L'\0'), temp(1024, L'\0');
    tmp.resize(GetEnvironmentVariableW(L"TMP", tmp.data(), 1024));
    temp.resize(GetEnvironmentVariableW(L"TEMP", temp.data(), 1024));
    SetEnvironmentVariableW(L"TMP", missingTemp.c_str());
    SetEnvironmentVariableW(L"TEMP", missingTemp.c_str());
    Click(exec32);
    SetEnvironmentVariableW(L"TMP", tmp.empty() ? nullptr : tmp.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.empty() ? nullptr : temp.c_str());

    EXPECT_EQ(workspace.CommandLines(), Texts{L"\"" + vb32 + L"\" /MAKE " + ShortPathOf(PathOf(0)).value()})
        << "no /OUT";
    lines = RecordLines();
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_TRUE(LineIs(lines[1], Line(L"正常終了", L"0"), PathOf(0))) << testing::PrintToString(lines[1]);
    EXPECT_TRUE(lines[2].starts_with(L"    ｴﾗｰ内容を記録できません: 一時ﾌｫﾙﾀﾞ " + missingTemp))
        << testing::PrintToString(lines[2]);
}

// The memory the process holds for itself, in bytes: the private bytes, which
// Windows gives as PagefileUsage too (Wine leaves PrivateUsage 0).
size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// The plan under the first line as /plan prints it: the places aligned, an
// unreadable project file said so with the system's reason.
TEST(BatchRecordPlan, IsThePlanListingIndented) {
    test::TempTree tree;
    BuildPlan plan;
    for (size_t i = 0; i < 10; ++i) {
        plan.projects.emplace_back().fullPath = L"C:\\Work\\P" + std::to_wstring(i) + L".vbp";
    }
    plan.projects[1].readError = ERROR_ACCESS_DENIED;
    plan.projects[9].dependencies = {1};
    plan.projects[9].level = 1;
    plan.cycles = {{2, 3}};
    {
        BatchRecord record(tree.Path(L"Records"), LocalNow(), BuildOptions{}, plan.projects.size());
        record.AddPlan(plan);
    }
    const std::vector<std::wstring> files = FilesIn(tree.Path(L"Records"));
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> lines = test::SplitLines(test::ReadBytes(tree.Path(L"Records\\") + files[0]));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(test::FromUtf8(lines[1]), L"     1  ﾚﾍﾞﾙ 0  C:\\Work\\P0.vbp");
    EXPECT_EQ(test::FromUtf8(lines[2]),
              L"     2  ﾚﾍﾞﾙ 0  C:\\Work\\P1.vbp  (読めません: " + SystemMessage(ERROR_ACCESS_DENIED) + L")");
    EXPECT_EQ(test::FromUtf8(lines[10]), L"    10  ﾚﾍﾞﾙ 1  C:\\Work\\P9.vbp  依存先: C:\\Work\\P1.vbp");
    EXPECT_EQ(test::FromUtf8(lines[11]), L"    循環参照: C:\\Work\\P2.vbp、C:\\Work\\P3.vbp");
}

// A batch of many projects each with a megabyte of error text: the record on
// disk takes all of it, and the memory of the program writing it grows by no
// more than a project's worth, whatever the length of the batch.
TEST(BatchRecordMemory, DoesNotGrowWithTheRecord) {
    constexpr size_t kProjects = 150;
    constexpr size_t kMegabyte = 1 << 20;
    test::TempTree tree;
    BuildOptions options;
    options.builderPath = L"C:\\VB\\VB32.EXE";
    BatchRecord record(tree.Path(L"Records"), LocalNow(), options, kProjects);
    ASSERT_FALSE(record.Path().empty());
    ProjectEnd build;
    for (int line = 0; line < 8; ++line) build.build.errorText += std::wstring(kMegabyte / 8 - 2, L'e') + L"\r\n";
    record.AddEnd(LocalNow(), L"C:\\Work\\P0.vbp", build);
    const size_t before = PrivateBytes();
    ASSERT_GT(before, 0u);

    for (size_t i = 1; i < kProjects; ++i) record.AddEnd(LocalNow(), L"C:\\Work\\P.vbp", build);

    WIN32_FILE_ATTRIBUTE_DATA file{};
    ASSERT_TRUE(GetFileAttributesExW(record.Path().c_str(), GetFileExInfoStandard, &file));
    const std::uint64_t recorded = (std::uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow;
    EXPECT_GT(recorded, kProjects * kMegabyte);
    const size_t after = PrivateBytes();
    EXPECT_LT(after > before ? after - before : 0, 16 * kMegabyte)
        << (after - before) / kMegabyte << " MB more for " << recorded / kMegabyte << " MB of record";
}

}  // namespace
}  // namespace lumbrel

// The dependency order, the not-built dependents, the up-to-date rule and the
// output check through the real LumbrelBatch.exe and Lumbrel.exe, with the
// stand-in builder reading the projects' real keys: it fails as the IDE would
// when a reference it needs has not been built.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "batch/batch_record.h"
#include "batch/standin_fixture.h"
#include "console/junit_reader.h"
#include "e2e/console_batch_driver.h"
#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "e2e/standin_tree_fixture.h"
#include "settings/windows_dir_files.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "toolkit/report_text.h"
#include "window/control_ids.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;

constexpr char kGuid[] = "Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#";

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// A small tree listed in the wrong order: the projects of the top folder come
// first, and two of them use the DLL that Lib\Core.vbp, listed after them,
// produces. Tool.vbp needs nothing.
class OrderEndToEndTest : public test::StandinTreeTest {
protected:
    void SetUp() override {
        StandinTreeTest::SetUp();
        Make(L"App.vbp", "Type=Exe\r\nExeName32=\"App.exe\"\r\nPath32=\"bin\"\r\n" + std::string(kGuid) +
                             "bin\\Core.dll#Core\r\n");
        Make(L"Report.vbp", "Type=Exe\r\nExeName32=\"Report.exe\"\r\nPath32=\"bin\"\r\n" +
                                std::string(kGuid) + "bin\\Core.dll#Core\r\n");
        Make(L"Tool.vbp", "Type=Exe\r\nExeName32=\"Tool.exe\"\r\nPath32=\"bin\"\r\n");
        Make(L"Lib\\Core.vbp", "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\n");
    }

    test::ConsoleBatchRun Build(std::vector<std::wstring> more) const {
        std::vector<std::wstring> args{L"/make32", Tree(), L"/junit", Report(), L"/log", Log()};
        args.insert(args.end(), more.begin(), more.end());
        return test::RunConsoleBatch(args, workspace.Path(L""));
    }
    // The projects in the order their builders were started.
    std::vector<std::wstring> Started() const {
        std::vector<std::wstring> started;
        for (const std::wstring& line : workspace.CommandLines()) {
            const std::wstring project = line.substr(line.find(L" /MAKE ") + 7);
            std::wstring longForm(1024, L'\0');
            longForm.resize(GetLongPathNameW(project.c_str(), longForm.data(), 1024));
            started.push_back(longForm);
        }
        return started;
    }
};

TEST_F(OrderEndToEndTest, AWrongListOrderFailsInListOrderAndBuildsInDependencyOrder) {
    const test::ConsoleBatchRun inList = Build({L"/order", L"list"});
    ASSERT_TRUE(inList.ended);
    EXPECT_EQ(inList.exitCode, 1u) << testing::PrintToString(inList.out);
    EXPECT_EQ(inList.lines.back(), L"正常終了 2、異常終了 2、時間切れ 0、未実行 0");

    workspace.tree().MakeFile(L"standin-calls.log", "");
    DeleteFileW(Project(L"bin\\Core.dll").c_str());
    const test::ConsoleBatchRun inOrder = Build({L"/order", L"deps"});
    ASSERT_TRUE(inOrder.ended);
    EXPECT_EQ(inOrder.exitCode, 0u) << testing::PrintToString(inOrder.out);
    EXPECT_EQ(inOrder.lines.back(), L"正常終了 4、異常終了 0、時間切れ 0、未実行 0");
    const std::vector<std::wstring> started = Started();
    ASSERT_EQ(started.size(), 4u);
    // The plan: Tool (first in the list of those that wait on nothing), Core, then its users.
    EXPECT_EQ(started, (std::vector<std::wstring>{Project(L"Tool.vbp"), Project(L"Lib\\Core.vbp"),
                                                  Project(L"App.vbp"), Project(L"Report.vbp")}));
    // The record names the order and gives each project's place and what it waits on.
    const std::vector<std::wstring> lines = LogLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(lines[0].ends_with(L"  ﾋﾞﾙﾄﾞ順 依存関係の順")) << testing::PrintToString(lines[0]);
    EXPECT_EQ(lines[1], L"    1  ﾚﾍﾞﾙ 0  " + Project(L"Tool.vbp"));
    EXPECT_EQ(lines[2], L"    2  ﾚﾍﾞﾙ 0  " + Project(L"Lib\\Core.vbp"));
    EXPECT_EQ(lines[3], L"    3  ﾚﾍﾞﾙ 1  " + Project(L"App.vbp") + L"  依存先: " + Project(L"Lib\\Core.vbp"));
}

// Two builders in the list's order: the programs listed first wait for the
// DLL listed after them instead of building beside it, so all of it builds;
// the list's order decides only which ready project goes first.
TEST_F(OrderEndToEndTest, LanesInListOrderWaitForTheDllListedAfterThePrograms) {
    const test::ConsoleBatchRun run = Build({L"/order", L"list", L"/jobs", L"2"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << testing::PrintToString(run.out);
    EXPECT_EQ(run.lines.back(), L"正常終了 4、異常終了 0、時間切れ 0、未実行 0");
    // Two builders that start together log their calls in either order, so
    // the starts are compared pair by pair: the two that wait on nothing first.
    std::vector<std::wstring> started = Started();
    ASSERT_EQ(started.size(), 4u);
    std::sort(started.begin(), started.begin() + 2);
    std::sort(started.begin() + 2, started.end());
    std::vector<std::wstring> expected{Project(L"Tool.vbp"), Project(L"Lib\\Core.vbp"), Project(L"App.vbp"),
                                       Project(L"Report.vbp")};
    std::sort(expected.begin(), expected.begin() + 2);
    std::sort(expected.begin() + 2, expected.end());
    EXPECT_EQ(started, expected);
    // The record says what each waits on, in the list's order.
    const std::vector<std::wstring> lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(L"  ﾋﾞﾙﾄﾞ順 一覧の順")) << testing::PrintToString(lines[0]);
    EXPECT_EQ(lines[1], L"    1  ﾚﾍﾞﾙ 1  " + Project(L"App.vbp") + L"  依存先: " + Project(L"Lib\\Core.vbp"));
}

// The record carries the plan as /plan prints it, ten places aligned, and a
// project file that another holds without sharing is said to be unreadable,
// with the system's reason, in both.
TEST_F(OrderEndToEndTest, TheRecordCarriesThePlanAsPlanPrintsItAnUnreadableProjectFileIncluded) {
    for (int i = 0; i < 6; ++i) {
        const std::string name = "P" + std::to_string(i);
        Make(L"More\\" + FromUtf8(name) + L".vbp",
             "Type=Exe\r\nExeName32=\"" + name + ".exe\"\r\nPath32=\"..\\bin\"\r\n");
    }
    const FileHandle held(CreateFileW(Project(L"Report.vbp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    // With the order, and with the up-to-date rule alone, which reads the project files too.
    for (const std::vector<std::wstring>& options :
         {std::vector<std::wstring>{L"/order", L"deps"}, std::vector<std::wstring>{L"/order", L"list", L"/changed"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::wstring> args{L"/plan", Tree()};
        args.insert(args.end(), options.begin(), options.end());
        const test::ConsoleBatchRun plan = test::RunConsoleBatch(args, workspace.Path(L""));
        ASSERT_TRUE(plan.ended);
        ASSERT_EQ(plan.lines.size(), 11u) << testing::PrintToString(plan.out);
        const std::wstring unreadable = L"  ﾚﾍﾞﾙ 0  " + Project(L"Report.vbp") + L"  (読めません: " +
                                        SystemMessage(ERROR_SHARING_VIOLATION) + L")";
        size_t found = 0;
        for (size_t i = 1; i < plan.lines.size(); ++i) {
            if (plan.lines[i].ends_with(unreadable)) found = i;
        }
        ASSERT_NE(found, 0u) << testing::PrintToString(plan.lines);
        EXPECT_EQ(plan.lines[found].substr(0, 2), found < 10 ? L" " + std::to_wstring(found) : std::to_wstring(found));

        const test::ConsoleBatchRun run = Build(options);
        ASSERT_TRUE(run.ended);
        const std::vector<std::wstring> lines = LogLines();
        ASSERT_GT(lines.size(), plan.lines.size());
        for (size_t i = 1; i < plan.lines.size(); ++i) EXPECT_EQ(lines[i], L"    " + plan.lines[i]);
    }
}

// A DLL that fails: exactly what waits on it is not built, reported with the
// DLL's path (JUnit skipped, the record's reason); the rest builds.
TEST_F(OrderEndToEndTest, AFailingDllLeavesExactlyItsDependentsUnbuilt) {
    Make(L"Lib\\Core.vbp",
         "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\nStandinExitCode=1\r\n");
    const test::ConsoleBatchRun run = Build({L"/order", L"deps"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.out);
    EXPECT_EQ(run.lines.back(), L"正常終了 1、異常終了 1、時間切れ 0、未実行 0、中止 2");
    const std::wstring core = Project(L"Lib\\Core.vbp");
    EXPECT_EQ(Started(), (std::vector<std::wstring>{Project(L"Tool.vbp"), core}));

    const test::ReadReport junit = test::ReadJUnitReport(Report());
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    ASSERT_EQ(junit.cases.size(), 4u);
    // The report keeps the list's order.
    const wchar_t* names[] = {L"App.vbp", L"Report.vbp", L"Tool.vbp", L"Lib\\Core.vbp"};
    for (size_t i = 0; i < 4; ++i) {
        const test::ReadTestCase& testCase = junit.cases[i];
        EXPECT_EQ(testCase.attributes.at(L"name"), names[i]);
        const bool dependent = i < 2;
        EXPECT_EQ(testCase.skipped, dependent) << testing::PrintToString(names[i]);
        if (dependent) {
            EXPECT_TRUE(Contains(testCase.skip.at(L"message"), core));
        }
    }
    EXPECT_TRUE(junit.cases[3].failed);
    int notBuilt = 0;
    for (const std::wstring& line : LogLines()) {
        if (Contains(line, L"中止 (依存先が未完了: " + core + L")")) ++notBuilt;
    }
    EXPECT_EQ(notBuilt, 2);
}

// After a batch that built everything, a second one with /changed starts no
// builder: every project is up to date, a skipped "最新" in the report.
TEST_F(OrderEndToEndTest, ASecondBatchWithTheUpToDateRuleStartsNoBuilder) {
    const test::ConsoleBatchRun first = Build({L"/order", L"deps"});
    ASSERT_EQ(first.exitCode, 0u) << testing::PrintToString(first.out);
    ASSERT_EQ(workspace.CommandLines().size(), 4u);

    const test::ConsoleBatchRun second = Build({L"/order", L"deps", L"/changed"});
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(second.exitCode, 0u) << testing::PrintToString(second.out);
    EXPECT_EQ(workspace.CommandLines().size(), 4u) << "a builder was started";
    EXPECT_EQ(second.lines.back(), L"正常終了 0、異常終了 0、時間切れ 0、未実行 0、最新 4");
    const test::ReadReport junit = test::ReadJUnitReport(Report());
    ASSERT_TRUE(junit.parsed);
    ASSERT_EQ(junit.cases.size(), 4u);
    for (const test::ReadTestCase& testCase : junit.cases) {
        EXPECT_TRUE(testCase.skipped);
        if (testCase.skipped) {
            EXPECT_EQ(testCase.skip.at(L"message"), L"最新");
        }
    }
}

// Core and App are written back by the IDE after each good build
// (AutoIncrementVer=1), so their project files end up newer than their
// outputs. The build-state file keeps that from counting as a change: a second
// /changed batch starts no builder. A touched module of Core rebuilds Core and
// what uses it, and the plan says why.
TEST_F(OrderEndToEndTest, TheIdesWriteBackIsNoChangeButATouchedModuleRebuildsItsProjectAndDependents) {
    Make(L"Lib\\Core.vbp", "Type=OleDll\r\nClass=CCore; Core.cls\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\n"
                            "AutoIncrementVer=1\r\nRevisionVer=1\r\n");
    Make(L"Lib\\Core.cls", "VERSION 1.0 CLASS\r\n");
    Make(L"App.vbp", "Type=Exe\r\nExeName32=\"App.exe\"\r\nPath32=\"bin\"\r\n" + std::string(kGuid) +
                         "bin\\Core.dll#Core\r\nAutoIncrementVer=1\r\n");
    const std::wstring core = Project(L"Lib\\Core.vbp");
    const test::ConsoleBatchRun first = Build({L"/order", L"deps", L"/changed"});
    ASSERT_EQ(first.exitCode, 0u) << testing::PrintToString(first.out);
    ASSERT_EQ(workspace.CommandLines().size(), 4u);
    // What the rule meets: the project file written back after the output.
    ASSERT_TRUE(Contains(test::FromUtf8(test::ReadBytes(core)), L"RevisionVer=2"));
    const auto lastWrite = [](const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    };
    ASSERT_GT(lastWrite(core), lastWrite(Project(L"bin\\Core.dll")));
    ASSERT_GT(lastWrite(Project(L"App.vbp")), lastWrite(Project(L"bin\\App.exe")));

    const test::ConsoleBatchRun second = Build({L"/order", L"deps", L"/changed"});
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(second.exitCode, 0u) << testing::PrintToString(second.out);
    EXPECT_EQ(workspace.CommandLines().size(), 4u) << "a builder was started";
    EXPECT_EQ(second.lines.back(), L"正常終了 0、異常終了 0、時間切れ 0、未実行 0、最新 4");

    Make(L"Lib\\Core.cls", "VERSION 1.0 CLASS\r\nBEGIN\r\n");
    ASSERT_GT(lastWrite(Project(L"Lib\\Core.cls")), lastWrite(Project(L"bin\\Core.dll")));
    const test::ConsoleBatchRun plan =
        test::RunConsoleBatch({L"/plan", Tree(), L"/order", L"deps", L"/changed"}, workspace.Path(L""));
    ASSERT_TRUE(plan.ended);
    const std::wstring rebuildCore = L"  (依存先をﾋﾞﾙﾄﾞ: " + core + L")  依存先: " + core;
    const std::vector<std::wstring> planned = {
        L"ﾋﾞﾙﾄﾞ順: 依存関係の順 (4個のVBPﾌｧｲﾙ)",
        L"1  ﾚﾍﾞﾙ 0  " + Project(L"Tool.vbp") + L"  (最新)",
        L"2  ﾚﾍﾞﾙ 0  " + core + L"  (出力より新しい: Core.cls)",
        L"3  ﾚﾍﾞﾙ 1  " + Project(L"App.vbp") + rebuildCore,
        L"4  ﾚﾍﾞﾙ 1  " + Project(L"Report.vbp") + rebuildCore,
    };
    EXPECT_EQ(plan.lines, planned) << testing::PrintToString(plan.err);
    EXPECT_EQ(workspace.CommandLines().size(), 4u);

    workspace.tree().MakeFile(L"standin-calls.log", "");
    const test::ConsoleBatchRun third = Build({L"/order", L"deps", L"/changed"});
    ASSERT_EQ(third.exitCode, 0u) << testing::PrintToString(third.out);
    EXPECT_EQ(Started(), (std::vector<std::wstring>{core, Project(L"App.vbp"), Project(L"Report.vbp")}));
    // The record's plan lines say the same.
    const std::vector<std::wstring> lines = LogLines();
    ASSERT_GE(lines.size(), 5u);
    for (size_t i = 1; i < planned.size(); ++i) EXPECT_EQ(lines[i], L"    " + planned[i]);

    // Built again, and noted again.
    workspace.tree().MakeFile(L"standin-calls.log", "");
    const test::ConsoleBatchRun fourth = Build({L"/order", L"deps", L"/changed"});
    EXPECT_EQ(fourth.exitCode, 0u) << testing::PrintToString(fourth.out);
    EXPECT_TRUE(workspace.CommandLines().empty()) << "a builder was started";
}

// A builder that says it built but leaves its output as it was: 異常終了
// with the reason, in the record and the report.
TEST_F(OrderEndToEndTest, ABuilderThatLeavesItsOutputUnwrittenFails) {
    Make(L"Tool.vbp", "Type=Exe\r\nExeName32=\"Tool.exe\"\r\nPath32=\"bin\"\r\nStandinSkipOutput=1\r\n");
    const test::ConsoleBatchRun run = Build({L"/order", L"deps"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.out);
    const std::wstring reason = L"出力ﾌｧｲﾙが更新されていません: " + Project(L"bin\\Tool.exe");
    bool recorded = false;
    for (const std::wstring& line : LogLines()) recorded = recorded || line == L"    " + reason;
    EXPECT_TRUE(recorded) << testing::PrintToString(LogLines());
    const test::ReadReport junit = test::ReadJUnitReport(Report());
    ASSERT_TRUE(junit.parsed);
    ASSERT_EQ(junit.cases.size(), 4u);
    ASSERT_TRUE(junit.cases[2].failed);
    EXPECT_EQ(junit.cases[2].failure.at(L"message"), L"異常終了 (" + reason + L")");
}

// A read-only output (checked in to source control) fails before its builder
// would start, with the reason in the record and the report, whichever of the
// order and the up-to-date rule reads the projects; its attribute stays set.
TEST_F(OrderEndToEndTest, AReadOnlyOutputFailsWithoutStartingItsBuilder) {
    const std::wstring output = Project(L"bin\\Tool.exe");
    const std::wstring reason = L"出力ﾌｧｲﾙが読み取り専用です: " + output;
    for (const wchar_t* rule : {L"/order", L"/changed"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(rule)));
        // The second round finds the rest built by the first, and leaves it alone.
        workspace.tree().MakeFile(L"standin-calls.log", "");
        Make(L"bin\\Tool.exe", "MZ checked in\r\n");
        // Older than its project, so that the up-to-date rule builds it.
        FILETIME longAgo{};
        const SYSTEMTIME old{2001, 1, 0, 1, 0, 0, 0, 0};
        SystemTimeToFileTime(&old, &longAgo);
        {
            FileHandle file(
                CreateFileW(output.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &longAgo));
        }
        ASSERT_TRUE(SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY));
        std::vector<std::wstring> more{rule};
        if (std::wstring(rule) == L"/order") more.push_back(L"deps");

        const test::ConsoleBatchRun run = Build(more);
        const DWORD attributes = GetFileAttributesW(output.c_str());
        SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.out);
        EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << "the attribute was changed";
        for (const std::wstring& started : Started()) EXPECT_NE(started, Project(L"Tool.vbp"));
        EXPECT_TRUE(Contains(run.err, Project(L"Tool.vbp") + L": " + reason))
            << testing::PrintToString(run.err);
        bool recorded = false;
        for (const std::wstring& line : LogLines()) recorded = recorded || line == L"    " + reason;
        EXPECT_TRUE(recorded) << testing::PrintToString(LogLines());
        const test::ReadReport junit = test::ReadJUnitReport(Report());
        ASSERT_TRUE(junit.parsed);
        ASSERT_EQ(junit.cases.size(), 4u);
        ASSERT_TRUE(junit.cases[2].failed);
        EXPECT_EQ(junit.cases[2].failure.at(L"message"), L"異常終了 (" + reason + L")");
        EXPECT_TRUE(Contains(junit.cases[2].failureText, reason));
        // The others build as ever.
        EXPECT_FALSE(junit.cases[0].failed || junit.cases[1].failed || junit.cases[3].failed);
    }
}

// The window with the order on in its settings: the DLL fails, what waits on
// it stays selected and is reported not built, Tool builds and is deselected.
TEST_F(OrderEndToEndTest, TheWindowLeavesTheDependentsOfAFailedDllSelected) {
    Make(L"Lib\\Core.vbp",
         "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\nStandinExitCode=1\r\n");
    test::WriteIniBytes(settingsFile.path(),
                        test::SettingsBytes(0, 0) + "[" + ToAnsi(kBuildSection) + "]\r\niBuildOrder=1\r\n");
    test::LumbrelDriver lumbrel;
    std::vector<std::wstring> entries;
    ASSERT_NO_FATAL_FAILURE(BuildAllInTheWindow(lumbrel, 4, entries));

    for (int i = 0; i < 4; ++i) {
        const std::wstring& entry = entries[static_cast<size_t>(i)];
        EXPECT_EQ(lumbrel.IsSelected(i), entry != L"Tool.vbp") << testing::PrintToString(entry);
    }
    EXPECT_EQ(Started(), (std::vector<std::wstring>{Project(L"Tool.vbp"), Project(L"Lib\\Core.vbp")}));
    // The last of the plan, after App, is Report: not built for the DLL.
    EXPECT_EQ(lumbrel.StatusText(), Project(L"Report.vbp") + L"のｺﾝﾊﾟｲﾙ 中止 (依存先が未完了)");
    lumbrel.Close();
    DWORD exitCode = 1;
    EXPECT_TRUE(lumbrel.WaitForExit(60s, exitCode));
}

}  // namespace
}  // namespace lumbrel

// References checked against what was built, through the real LumbrelBatch.exe
// and Lumbrel.exe: the stand-in builder writes real type libraries, which the
// programs read as they would read a DLL's.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "batch/standin_fixture.h"
#include "console/junit_reader.h"
#include "e2e/console_batch_driver.h"
#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "e2e/standin_tree_fixture.h"
#include "settings/windows_dir_files.h"
#include "toolkit/encoding.h"
#include "window/control_ids.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;

// The DLL's LIBID before a build without binary compatibility, and after it.
constexpr char kOldLibid[] = "{11111111-2222-3333-4444-555555555555}";
constexpr char kNewLibid[] = "{99999999-2222-3333-4444-555555555555}";

std::string UsesBase(const std::string& libid, const std::string& version) {
    return "Reference=*\\G" + libid + "#" + version + "#0#bin\\Base.dll#Base\r\n";
}

std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// Lib\Base.vbp builds Base.dll with the new LIBID, version 2.1. Old.vbp still
// names the old LIBID and Top.vbp uses what Old builds; Current.vbp names
// the new LIBID at 2.0, which 2.1 satisfies.
class ReferencesEndToEndTest : public test::StandinTreeTest {
protected:
    void SetUp() override {
        StandinTreeTest::SetUp();
        Make(L"Lib\\Base.vbp", std::string("Type=OleDll\r\nExeName32=\"Base.dll\"\r\nPath32=\"..\\bin\"\r\n") +
                                   "StandinTypeLibId=" + kNewLibid + "\r\nStandinTypeLibVersion=2.1\r\n");
        Make(L"Old.vbp", "Type=OleDll\r\nExeName32=\"Old.dll\"\r\nPath32=\"bin\"\r\n" + UsesBase(kOldLibid, "1.0"));
        Make(L"Top.vbp", "Type=Exe\r\nExeName32=\"Top.exe\"\r\nPath32=\"bin\"\r\n"
                         "Reference=*\\G{33333333-0000-0000-0000-000000000000}#1.0#0#bin\\Old.dll#Old\r\n");
        Make(L"Current.vbp",
             "Type=Exe\r\nExeName32=\"Current.exe\"\r\nPath32=\"bin\"\r\n" + UsesBase(kNewLibid, "2.0"));
    }

    test::ConsoleBatchRun Build(std::vector<std::wstring> more) const {
        std::vector<std::wstring> args{L"/make32", Tree(), L"/order", L"deps", L"/junit", Report(), L"/log", Log()};
        args.insert(args.end(), more.begin(), more.end());
        return test::RunConsoleBatch(args, workspace.Path(L""));
    }
    const std::wstring mismatch =
        L"Base.dll: 参照 " + Wide(kOldLibid) + L"#1.0, 出力 " + Wide(kNewLibid) + L"#2.1";
};

TEST_F(ReferencesEndToEndTest, ADependentNamingTheOldLibraryIsNotBuiltAndSaysWhy) {
    const test::ConsoleBatchRun run = Build({});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.out);
    EXPECT_EQ(run.lines.back(), L"正常終了 2、異常終了 0、時間切れ 0、未実行 0、中止 2");
    const std::wstring old = Project(L"Old.vbp");
    std::vector<std::wstring> started;
    for (const std::wstring& line : workspace.CommandLines()) started.push_back(line);
    EXPECT_EQ(started.size(), 2u) << "Base and Current only";
    EXPECT_TRUE(test::FileExists(Project(L"bin\\Current.exe")));
    EXPECT_FALSE(test::FileExists(Project(L"bin\\Old.dll")));
    // The console's line, with the reference as written and what the output has under it.
    bool said = false;
    for (size_t i = 0; i + 1 < run.lines.size(); ++i) {
        if (run.lines[i] == L"中止 (参照が一致しません)  -  " + old) said = run.lines[i + 1] == L"    " + mismatch;
    }
    EXPECT_TRUE(said) << testing::PrintToString(run.out);

    const std::vector<std::wstring> lines = LogLines();
    bool recorded = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == L"-  中止 (参照が一致しません)  " + old) recorded = lines[i + 1] == L"    " + mismatch;
    }
    EXPECT_TRUE(recorded) << testing::PrintToString(lines);
    bool topForOld = false;
    for (const std::wstring& line : lines) topForOld = topForOld || line == L"-  中止 (依存先が未完了: " + old + L")  " + Project(L"Top.vbp");
    EXPECT_TRUE(topForOld) << testing::PrintToString(lines);

    const test::ReadReport junit = test::ReadJUnitReport(Report());
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    bool sawOld = false, sawTop = false;
    for (const test::ReadTestCase& testCase : junit.cases) {
        const std::wstring& name = testCase.attributes.at(L"name");
        if (name == L"Old.vbp") {
            sawOld = true;
            EXPECT_TRUE(testCase.failed);
            EXPECT_EQ(testCase.failure.at(L"message"), L"中止 (参照が一致しません)");
            EXPECT_EQ(testCase.failure.at(L"type"), L"ReferenceMismatch");
            EXPECT_TRUE(Contains(testCase.failureText, mismatch)) << testing::PrintToString(testCase.failureText);
        } else if (name == L"Top.vbp") {
            sawTop = true;
            EXPECT_TRUE(testCase.skipped);
            EXPECT_TRUE(Contains(testCase.skip.at(L"message"), old));
        } else {
            EXPECT_FALSE(testCase.failed || testCase.skipped) << testing::PrintToString(name);
        }
    }
    EXPECT_TRUE(sawOld && sawTop);

    // Switched off, what the references say is not looked at: everything builds.
    const test::ConsoleBatchRun ignored = Build({L"/refs", L"ignore"});
    ASSERT_TRUE(ignored.ended);
    EXPECT_EQ(ignored.exitCode, 0u) << testing::PrintToString(ignored.out);
    EXPECT_EQ(ignored.lines.back(), L"正常終了 4、異常終了 0、時間切れ 0、未実行 0");
}

// A job's share (/only): what it refers to of another job's projects is
// checked against their outputs as the artifacts brought them. Base is built
// by a job of its own first; then Old (another LIBID) and Ahead (a version
// above the one Base came as) end unbuilt with the same words as for a
// producer of their own job, and Current builds.
TEST_F(ReferencesEndToEndTest, AJobChecksItsReferencesAgainstTheOutputsOtherJobsBrought) {
    const test::ConsoleBatchRun base = Build({L"/only", L"Lib\\Base.vbp", L"/refs", L"check"});
    ASSERT_TRUE(base.ended);
    ASSERT_EQ(base.exitCode, 0u) << testing::PrintToString(base.out);
    ASSERT_TRUE(test::FileExists(Project(L"bin\\Base.dll")));
    Make(L"Ahead.vbp",
         "Type=Exe\r\nExeName32=\"Ahead.exe\"\r\nPath32=\"bin\"\r\n" + UsesBase(kNewLibid, "2.2"));
    const size_t calls = workspace.CommandLines().size();

    const test::ConsoleBatchRun run = Build({L"/only", L"Old.vbp;Current.vbp;Ahead.vbp", L"/refs", L"check"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.out);
    EXPECT_EQ(run.lines.back(), L"正常終了 1、異常終了 0、時間切れ 0、未実行 0、中止 2");
    EXPECT_EQ(workspace.CommandLines().size(), calls + 1) << "Current alone was built";
    EXPECT_TRUE(test::FileExists(Project(L"bin\\Current.exe")));
    EXPECT_FALSE(test::FileExists(Project(L"bin\\Old.dll")));
    EXPECT_FALSE(test::FileExists(Project(L"bin\\Ahead.exe")));
    const std::wstring ahead =
        L"Base.dll: 参照 " + Wide(kNewLibid) + L"#2.2, 出力 " + Wide(kNewLibid) + L"#2.1";
    for (const auto& [project, text] :
         {std::pair{Project(L"Old.vbp"), mismatch}, std::pair{Project(L"Ahead.vbp"), ahead}}) {
        bool said = false;
        for (size_t i = 0; i + 1 < run.lines.size(); ++i) {
            if (run.lines[i] == L"中止 (参照が一致しません)  -  " + project)
                said = run.lines[i + 1] == L"    " + text;
        }
        EXPECT_TRUE(said) << testing::PrintToString(project) << testing::PrintToString(run.out);
    }
    const test::ReadReport junit = test::ReadJUnitReport(Report());
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    ASSERT_EQ(junit.cases.size(), 3u);
    for (const test::ReadTestCase& testCase : junit.cases) {
        const std::wstring& name = testCase.attributes.at(L"name");
        if (name == L"Current.vbp") {
            EXPECT_FALSE(testCase.failed || testCase.skipped);
        } else {
            EXPECT_TRUE(testCase.failed) << testing::PrintToString(name);
            if (testCase.failed) {
                EXPECT_EQ(testCase.failure.at(L"type"), L"ReferenceMismatch") << testing::PrintToString(name);
            }
        }
    }
}

// /plan with outputs already built: the mismatches it would meet, one line
// each, and a binary-compatible project whose compatibility file is its own
// output; no builder starts.
TEST_F(ReferencesEndToEndTest, ThePlanListsTheMismatchesOfWhatIsBuiltAndTheCompatibilityFileWarning) {
    ASSERT_TRUE(Build({L"/refs", L"ignore"}).ended);
    ASSERT_TRUE(test::FileExists(Project(L"bin\\Base.dll")));
    Make(L"Lib\\Base.vbp", std::string("Type=OleDll\r\nExeName32=\"Base.dll\"\r\nPath32=\"..\\bin\"\r\n") +
                               "CompatibleMode=\"2\"\r\nCompatibleEXE32=\"..\\bin\\Base.dll\"\r\n");
    // A minor version above the one built: a mismatch too.
    Make(L"Current.vbp", "Type=Exe\r\nExeName32=\"Current.exe\"\r\nPath32=\"bin\"\r\n" + UsesBase(kNewLibid, "2.2"));
    const size_t calls = workspace.CommandLines().size();

    const test::ConsoleBatchRun plan = test::RunConsoleBatch({L"/plan", Tree(), L"/order", L"deps"}, workspace.Path(L""));
    ASSERT_TRUE(plan.ended);
    EXPECT_EQ(plan.exitCode, 0u) << testing::PrintToString(plan.err);
    ASSERT_GE(plan.lines.size(), 8u) << testing::PrintToString(plan.out);
    // The mismatches in the plan's order, which follows the search's; then the warning.
    std::vector<std::wstring> mismatches(plan.lines.end() - 3, plan.lines.end() - 1);
    std::sort(mismatches.begin(), mismatches.end());
    std::vector<std::wstring> expected = {
        L"参照が一致しません: " + Project(L"Old.vbp") + L"  " + mismatch,
        L"参照が一致しません: " + Project(L"Current.vbp") + L"  Base.dll: 参照 " + Wide(kNewLibid) + L"#2.2, 出力 " +
            Wide(kNewLibid) + L"#2.1",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(mismatches, expected);
    EXPECT_EQ(plan.lines.back(), L"互換ﾌｧｲﾙが自分の出力です: " + Project(L"Lib\\Base.vbp") + L"  CompatibleEXE32 = " +
                                     Project(L"bin\\Base.dll") + L" (別の場所に置いた参照用のｺﾋﾟｰを指定してください)");
    EXPECT_EQ(workspace.CommandLines().size(), calls) << "the plan started a builder";

    // In the list's order with one builder the plan reads no project file,
    // unless the check is asked for: then it reads them and checks.
    const test::ConsoleBatchRun listOrder = test::RunConsoleBatch(
        {L"/plan", Tree(), L"/order", L"list", L"/jobs", L"1", L"/refs", L"check"}, workspace.Path(L""));
    ASSERT_TRUE(listOrder.ended);
    std::vector<std::wstring> listed;
    for (const std::wstring& line : listOrder.lines)
        if (line.starts_with(L"参照が一致しません: ")) listed.push_back(line);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << testing::PrintToString(listOrder.out);

    // Without the check, the plan alone.
    const test::ConsoleBatchRun plain =
        test::RunConsoleBatch({L"/plan", Tree(), L"/order", L"deps", L"/refs", L"ignore"}, workspace.Path(L""));
    EXPECT_EQ(plain.lines.size(), plan.lines.size() - 3) << testing::PrintToString(plain.out);
}

// The window: the project stays selected with the reason in the status line.
// Base and Old alone, so Old is the last the batch tells of.
TEST_F(ReferencesEndToEndTest, TheWindowLeavesTheMismatchedDependentSelectedAndSaysWhy) {
    ASSERT_TRUE(DeleteFileW(Project(L"Top.vbp").c_str()));
    ASSERT_TRUE(DeleteFileW(Project(L"Current.vbp").c_str()));
    test::WriteIniBytes(settingsFile.path(),
                        test::SettingsBytes(0, 0) + "[" + ToAnsi(kBuildSection) + "]\r\niBuildOrder=1\r\n");
    test::LumbrelDriver lumbrel;
    std::vector<std::wstring> entries;
    ASSERT_NO_FATAL_FAILURE(BuildAllInTheWindow(lumbrel, 2, entries));

    for (int i = 0; i < 2; ++i) {
        const std::wstring& entry = entries[static_cast<size_t>(i)];
        EXPECT_EQ(lumbrel.IsSelected(i), entry == L"Old.vbp") << testing::PrintToString(entry);
    }
    EXPECT_EQ(workspace.CommandLines().size(), 1u) << "Base alone was built";
    EXPECT_EQ(lumbrel.StatusText(), Project(L"Old.vbp") + L"のｺﾝﾊﾟｲﾙ 中止 (参照が一致しません)");
    lumbrel.Close();
    DWORD exitCode = 1;
    EXPECT_TRUE(lumbrel.WaitForExit(60s, exitCode));
}

}  // namespace
}  // namespace lumbrel

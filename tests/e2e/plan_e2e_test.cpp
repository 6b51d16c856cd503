// LumbrelBatch.exe /plan on a small web of projects: the order it would build
// them in and why, with no builder anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/standin_fixture.h"
#include "e2e/console_batch_driver.h"
#include "e2e/saved_settings.h"
#include "settings/windows_dir_files.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

class PlanEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string guid = "Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#";
        Make(L"Core\\Core.vbp", "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\n");
        // A debug variant of the same DLL, built from it.
        Make(L"Debug\\Core.vbp", "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\debug\"\r\n"
                                 "Reference=*\\A..\\Core\\Core.vbp\r\n");
        // Another machine's path: the file name decides, so both Core.dll count.
        Make(L"Gauge\\Gauge.vbp", "Type=Control\r\nExeName32=\"Gauge.ocx\"\r\nPath32=\"..\\bin\"\r\n" + guid +
                                      "D:\\Build\\Core.dll#Core\r\n");
        Make(L"App\\App.vbp", "Type=OleExe\r\nExeName32=\"App.exe\"\r\nPath32=\"..\\bin\"\r\n" + guid +
                                  "..\\bin\\Core.dll#Core\r\nObject={22222222-0000-0000-0000-000000000000}#1.0#0; "
                                  "Gauge.ocx\r\n" + guid + "C:\\Windows\\system32\\stdole2.tlb#OLE Automation\r\n");
        Make(L"Loop\\A.vbp", "ExeName32=\"A.dll\"\r\n" + guid + "B.dll#B\r\n" + guid + "..\\bin\\App.exe#App\r\n");
        Make(L"Loop\\B.vbp", "ExeName32=\"B.dll\"\r\n" + guid + "A.dll#A\r\n" + guid + "..\\bin\\App.exe#App\r\n");
    }

    void Make(const std::wstring& relative, const std::string& lines) const {
        workspace.tree().MakeFile(L"Web\\" + relative, lines);
    }
    std::wstring Project(const std::wstring& relative) const { return workspace.Path(L"Web\\" + relative); }
    std::wstring Tree() const {
        const std::wstring path = workspace.Path(L"Web");
        return path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
    }

    // No VB.INI and no builder: the plan needs none.
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
    test::StandinWorkspace workspace;
};

TEST_F(PlanEndToEndTest, PrintsTheDependencyOrderWithLevelsDependenciesCyclesAndSharedNames) {
    const test::ConsoleBatchRun listed = test::RunConsoleBatch({L"/list", Tree()});
    ASSERT_EQ(listed.lines.size(), 6u) << testing::PrintToString(listed.err);
    // The two members of the cycle keep their list order, whatever the search found first.
    std::wstring first = Project(L"Loop\\A.vbp"), second = Project(L"Loop\\B.vbp");
    for (const std::wstring& line : listed.lines) {
        if (line == second) std::swap(first, second);
        if (line == first || line == second) break;
    }
    const std::wstring core = Project(L"Core\\Core.vbp"), debug = Project(L"Debug\\Core.vbp");
    const std::wstring gauge = Project(L"Gauge\\Gauge.vbp"), app = Project(L"App\\App.vbp");
    const std::vector<std::wstring> expected = {
        L"ﾋﾞﾙﾄﾞ順: 依存関係の順 (6個のVBPﾌｧｲﾙ)",
        L"1  ﾚﾍﾞﾙ 0  " + core,
        L"2  ﾚﾍﾞﾙ 1  " + debug + L"  依存先: " + core,
        L"3  ﾚﾍﾞﾙ 2  " + gauge + L"  依存先: " + core + L"、" + debug,
        L"4  ﾚﾍﾞﾙ 3  " + app + L"  依存先: " + core + L"、" + gauge,
        L"5  ﾚﾍﾞﾙ 4  " + first + L"  依存先: " + app,
        L"6  ﾚﾍﾞﾙ 4  " + second + L"  依存先: " + app + L"、" + first,
        L"循環参照: " + first + L"、" + second,
        L"同じ名前の出力 Core.dll: " + core + L"、" + debug,
    };
    // By the switch, and by the settings file when no switch is given.
    const struct {
        std::vector<std::wstring> args;
        std::string settings;
    } ways[] = {
        {{L"/plan", Tree(), L"/order", L"deps"}, ""},
        {{L"-PLAN", Tree()}, "[" + ToAnsi(kBuildSection) + "]\r\niBuildOrder=1\r\n"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(testing::PrintToString(way.args));
        test::WriteIniBytes(settingsFile.path(), way.settings);
        const test::ConsoleBatchRun run = test::RunConsoleBatch(way.args, workspace.Path(L""));
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u) << testing::PrintToString(run.err);
        EXPECT_EQ(run.lines, expected);
        EXPECT_EQ(run.err, L"");
    }
    EXPECT_TRUE(workspace.CommandLines().empty()) << "the plan started a builder";
}

TEST_F(PlanEndToEndTest, WithTheOrderOffItIsTheListAndTheUpToDateRuleMarksWhatIsCurrent) {
    const test::ConsoleBatchRun listed = test::RunConsoleBatch({L"/list", Tree()});
    ASSERT_EQ(listed.lines.size(), 6u) << testing::PrintToString(listed.err);
    // Core's output made after its project file: current.
    workspace.tree().MakeFile(L"Web\\bin\\Core.dll", "built");

    const test::ConsoleBatchRun run =
        test::RunConsoleBatch({L"/plan", Tree(), L"/order", L"list"}, workspace.Path(L""));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << testing::PrintToString(run.err);
    ASSERT_EQ(run.lines.size(), 7u) << testing::PrintToString(run.out);
    EXPECT_EQ(run.lines[0], L"ﾋﾞﾙﾄﾞ順: 一覧の順 (6個のVBPﾌｧｲﾙ)");
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(run.lines[i + 1], std::to_wstring(i + 1) + L"  ﾚﾍﾞﾙ 0  " + listed.lines[i]);

    const test::ConsoleBatchRun changed =
        test::RunConsoleBatch({L"/plan", Tree(), L"/order", L"deps", L"/changed"}, workspace.Path(L""));
    ASSERT_TRUE(changed.ended);
    ASSERT_GE(changed.lines.size(), 3u) << testing::PrintToString(changed.err);
    EXPECT_EQ(changed.lines[1], L"1  ﾚﾍﾞﾙ 0  " + Project(L"Core\\Core.vbp") + L"  (最新)");
    // Built from Core, but never built itself.
    EXPECT_EQ(changed.lines[2], L"2  ﾚﾍﾞﾙ 1  " + Project(L"Debug\\Core.vbp") + L"  (出力がありません)  依存先: " +
                                    Project(L"Core\\Core.vbp"));

    const test::ConsoleBatchRun empty = test::RunConsoleBatch({L"/plan", workspace.Path(L"Web\\bin")});
    EXPECT_EQ(empty.exitCode, 2u);
    EXPECT_NE(empty.err.find(L"VBPﾌｧｲﾙが見つかりません"), std::wstring::npos) << testing::PrintToString(empty.err);
    EXPECT_TRUE(workspace.CommandLines().empty());
}

// /pipeline writes no file its engine would not run. A tree whose outputs,
// each listed once among its job's artifacts, come to more than the 500 KB
// GitHub runs: 2,500 projects with outputs of 200 characters.
TEST_F(PlanEndToEndTest, PipelineWritesNoFileOverWhatItsEngineRuns) {
    const std::string longName(200, 'x');
    for (int i = 0; i < 2500; ++i) {
        const std::string number = std::to_string(10000 + i);
        Make(L"Apps\\A" + FromUtf8(number) + L".vbp",
             "Type=Exe\r\nExeName32=\"" + longName + number + ".exe\"\r\n");
    }
    const test::ConsoleBatchRun run = test::RunConsoleBatch(
        {L"/pipeline", L"github", L"lumbrel.yml", L"/make32", L"Web", L"/agents", L"2"}, workspace.Path(L""));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2u) << testing::PrintToString(run.out);
    EXPECT_NE(run.err.find(L"GitHub Actions が実行するﾌｧｲﾙの上限 500 KB を超えるので書き込みません。"),
              std::wstring::npos)
        << testing::PrintToString(run.err);
    EXPECT_EQ(run.out, L"");
    // Nor the list of a share too long for a command line, which would name it.
    EXPECT_EQ(GetFileAttributesW(workspace.Path(L"lumbrel.yml").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(workspace.Path(L"lumbrel.lumbrel_1.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(workspace.CommandLines().empty());
}

}  // namespace
}  // namespace lumbrel

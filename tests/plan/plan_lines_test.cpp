// The plan's lines as /plan prints them and the record carries them.
#include "plan/plan_lines.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "support/temp_tree.h"
#include "toolkit/encoding.h"
#include "toolkit/report_text.h"

namespace lumbrel {
namespace {

std::wstring PathOf(size_t i) {
    return L"C:\\Work\\P" + std::to_wstring(i) + L".vbp";
}

TEST(PlanLines, PlacesAlignedRemarksDependenciesCyclesAndSharedNames) {
    BuildPlan plan;
    for (size_t i = 0; i < 10; ++i) plan.projects.emplace_back().fullPath = PathOf(i);
    plan.projects[1].upToDate = true;
    plan.projects[2].readError = ERROR_SHARING_VIOLATION;
    // The rule's reason for an unreadable file (no known output) gives way to why it could not be read.
    plan.projects[2].reason.kind = BuildReason::Kind::UnknownOutput;
    plan.projects[4].reason.kind = BuildReason::Kind::NoOutput;
    plan.projects[3].dependencies = {0, 1};
    plan.projects[3].level = 1;
    plan.projects[8].dependencies = {3};
    plan.projects[8].level = 2;
    plan.projects[9].dependencies = {3, 8};
    plan.projects[9].level = 2;
    plan.projects[9].upToDate = true;
    plan.cycles = {{8, 9}};
    plan.sharedOutputs = {{L"Core.dll", {4, 5}}};

    const std::vector<std::wstring> lines = PlanLines(plan);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], L" 1  ﾚﾍﾞﾙ 0  " + PathOf(0));
    EXPECT_EQ(lines[1], L" 2  ﾚﾍﾞﾙ 0  " + PathOf(1) + L"  (最新)");
    EXPECT_EQ(lines[2], L" 3  ﾚﾍﾞﾙ 0  " + PathOf(2) + L"  (読めません: " +
                            SystemMessage(ERROR_SHARING_VIOLATION) + L")");
    EXPECT_EQ(lines[3], L" 4  ﾚﾍﾞﾙ 1  " + PathOf(3) + L"  依存先: " + PathOf(0) + L"、" + PathOf(1));
    EXPECT_EQ(lines[4], L" 5  ﾚﾍﾞﾙ 0  " + PathOf(4) + L"  (出力がありません)");
    EXPECT_EQ(lines[8], L" 9  ﾚﾍﾞﾙ 2  " + PathOf(8) + L"  依存先: " + PathOf(3));
    EXPECT_EQ(lines[9], L"10  ﾚﾍﾞﾙ 2  " + PathOf(9) + L"  (最新)  依存先: " + PathOf(3) + L"、" + PathOf(8));
    EXPECT_EQ(lines[10], L"循環参照: " + PathOf(8) + L"、" + PathOf(9));
    EXPECT_EQ(lines[11], L"同じ名前の出力 Core.dll: " + PathOf(4) + L"、" + PathOf(5));
}

// The places are the order the engine takes ready projects in: with more
// than one lane in the dependency order the head of the longest chain first
// (Core, which Data and then App wait on, before the lone Tool listed first).
TEST(PlanLines, PlacesFollowTheOrderTheBatchTakesTheProjects) {
    test::TempTree tree;
    const auto dll = [](const std::wstring& name, const std::wstring& uses) {
        return ToCodePage(L"Type=OleDll\r\nExeName32=\"" + name + L".dll\"\r\nPath32=\"..\\bin\"\r\n" +
                              (uses.empty() ? L"" : L"Reference=*\\A..\\" + uses + L"\\" + uses + L".vbp\r\n"),
                          932);
    };
    tree.MakeFile(L"Tool\\Tool.vbp", dll(L"Tool", L""));
    tree.MakeFile(L"Core\\Core.vbp", dll(L"Core", L""));
    tree.MakeFile(L"Data\\Data.vbp", dll(L"Data", L"Core"));
    tree.MakeFile(L"App\\App.vbp", dll(L"App", L"Data"));
    const std::vector<std::wstring> paths = {tree.Path(L"Tool\\Tool.vbp"), tree.Path(L"Core\\Core.vbp"),
                                             tree.Path(L"Data\\Data.vbp"), tree.Path(L"App\\App.vbp")};
    const struct {
        int lanes;
        const wchar_t* order;
    } cases[] = {{1, L"Tool Core Data App"}, {4, L"Core Data Tool App"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lanes);
        const BuildPlan plan = MakeBuildPlan(paths, {.dependencyOrder = true, .lanes = c.lanes});
        std::wstring order;
        const std::vector<std::wstring> lines = PlanLines(plan);
        for (size_t place = 0; place < paths.size(); ++place) {
            const std::wstring& line = lines.at(place);
            EXPECT_TRUE(line.starts_with(std::to_wstring(place + 1) + L"  ")) << testing::PrintToString(line);
            const size_t name = line.rfind(L"\\", line.find(L".vbp")) + 1;
            order += (order.empty() ? L"" : L" ") + line.substr(name, line.find(L".vbp") - name);
        }
        EXPECT_EQ(order, c.order);
    }
}

// An input by its file name alone, a dependency by its full path.
TEST(PlanLines, SayWhyTheUpToDateRuleBuildsAProject) {
    BuildPlan plan;
    for (size_t i = 0; i < 2; ++i) plan.projects.emplace_back().fullPath = PathOf(i);
    const struct {
        BuildReason reason;
        std::wstring remark;
    } cases[] = {
        {{BuildReason::Kind::UnknownOutput, {}, 0}, L"出力ﾌｧｲﾙ名がありません: ExeName32"},
        {{BuildReason::Kind::NoOutput, {}, 0}, L"出力がありません"},
        {{BuildReason::Kind::MissingInput, L"C:\\Work\\Forms\\Main.frm", 0}, L"ﾌｧｲﾙがありません: Main.frm"},
        {{BuildReason::Kind::NewerInput, L"C:\\Work\\Common\\mPublic.bas", 0}, L"出力より新しい: mPublic.bas"},
        {{BuildReason::Kind::Dependency, {}, 0}, L"依存先をﾋﾞﾙﾄﾞ: " + PathOf(0)},
    };
    for (const auto& c : cases) {
        plan.projects[1].reason = c.reason;
        EXPECT_EQ(PlanLines(plan)[1], L"2  ﾚﾍﾞﾙ 0  " + PathOf(1) + L"  (" + c.remark + L")");
    }
}

}  // namespace
}  // namespace lumbrel

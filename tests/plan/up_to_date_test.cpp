#include <gtest/gtest.h>

#include <windows.h>

#include <map>

#include "plan/build_plan.h"
#include "support/temp_tree.h"

namespace lumbrel {
namespace {

// Sets a file's last-write time to a given minute of a fixed day.
void SetMinute(const std::wstring& path, int minute) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER value{};
    value.QuadPart = 133000000000000000ULL + static_cast<unsigned long long>(minute) * 600000000ULL;
    FILETIME time{value.LowPart, value.HighPart};
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

// Core (a DLL) and App, which uses it, listed App first. Each file is made at
// the minute given; a negative minute leaves the file out.
struct UpToDateCase {
    const wchar_t* what;
    std::map<std::wstring, int> minutes;
    bool coreUpToDate;
    bool appUpToDate;
};

const std::map<std::wstring, int> kCurrent = {
    {L"Core\\Core.vbp", 1}, {L"Core\\Core.cls", 1}, {L"bin\\Core.dll", 2},
    {L"App\\App.vbp", 1},   {L"App\\Main.frm", 1},  {L"App\\Main.frx", 1}, {L"bin\\App.exe", 3},
};

std::map<std::wstring, int> With(std::map<std::wstring, int> minutes, const std::wstring& file, int minute) {
    minutes[file] = minute;
    return minutes;
}

TEST(BuildPlan, LeavesUpToDateProjectsAlone) {
    const UpToDateCase cases[] = {
        {L"every output newer than its inputs", kCurrent, true, true},
        {L"outputs as old as their inputs", With(With(kCurrent, L"bin\\Core.dll", 1), L"bin\\App.exe", 1), true,
         true},
        {L"a source newer than the output", With(kCurrent, L"App\\Main.frm", 4), true, false},
        {L"a binary companion newer than the output", With(kCurrent, L"App\\Main.frx", 4), true, false},
        {L"a binary companion missing", With(kCurrent, L"App\\Main.frx", -1), true, true},
        {L"the project file newer than the output", With(kCurrent, L"App\\App.vbp", 4), true, false},
        {L"a source missing", With(kCurrent, L"App\\Main.frm", -1), true, false},
        {L"the output missing", With(kCurrent, L"bin\\App.exe", -1), true, false},
        {L"a dependency's output newer", With(kCurrent, L"bin\\Core.dll", 3) , true, true},
        {L"a dependency's output newer still", With(kCurrent, L"bin\\Core.dll", 4), true, false},
        {L"a dependency not up to date", With(kCurrent, L"Core\\Core.cls", 3), false, false},
        {L"a dependency without its output", With(kCurrent, L"bin\\Core.dll", -1), false, false},
    };
    for (const UpToDateCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        for (const auto& [file, minute] : c.minutes) {
            if (minute < 0) continue;
            std::string content;
            if (file == L"Core\\Core.vbp") {
                content = "Type=OleDll\r\nClass=CCore; Core.cls\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\n";
            } else if (file == L"App\\App.vbp") {
                content = "Type=Exe\r\nReference=*\\G{11111111-0000-0000-0000-000000000000}#1.0#0#..\\bin\\Core."
                          "dll#Core\r\nForm=Main.frm\r\nExeName32=\"App.exe\"\r\nPath32=\"..\\bin\"\r\n";
            }
            tree.MakeFile(file, content);
            SetMinute(tree.Path(file), minute);
        }
        for (const bool dependencyOrder : {true, false}) {
            const BuildPlan plan = MakeBuildPlan({tree.Path(L"App\\App.vbp"), tree.Path(L"Core\\Core.vbp")},
                                                 {.dependencyOrder = dependencyOrder, .skipUpToDate = true});
            ASSERT_EQ(plan.projects.size(), 2u);
            // With the order off the plan keeps the list, and still judges by the dependency.
            const PlannedProject& core = plan.projects[dependencyOrder ? 0 : 1];
            const PlannedProject& app = plan.projects[dependencyOrder ? 1 : 0];
            EXPECT_EQ(core.listIndex, 1u);
            EXPECT_EQ(core.upToDate, c.coreUpToDate);
            EXPECT_EQ(app.upToDate, c.appUpToDate);
        }
    }
}

TEST(BuildPlan, AProjectWithoutAKnownOutputIsNeverUpToDate) {
    test::TempTree tree;
    tree.MakeFile(L"App.vbp", "Type=Exe\r\n");
    tree.MakeFile(L"App.exe");
    SetMinute(tree.Path(L"App.vbp"), 1);
    SetMinute(tree.Path(L"App.exe"), 2);
    EXPECT_FALSE(MakeBuildPlan({tree.Path(L"App.vbp")}, {.skipUpToDate = true}).projects[0].upToDate);
}

TEST(BuildPlan, WithoutTheRuleNothingIsUpToDate) {
    test::TempTree tree;
    tree.MakeFile(L"App.vbp", "ExeName32=\"App.exe\"\r\n");
    tree.MakeFile(L"App.exe");
    SetMinute(tree.Path(L"App.vbp"), 1);
    SetMinute(tree.Path(L"App.exe"), 2);
    EXPECT_FALSE(MakeBuildPlan({tree.Path(L"App.vbp")}, {.dependencyOrder = true}).projects[0].upToDate);
    EXPECT_TRUE(MakeBuildPlan({tree.Path(L"App.vbp")}, {.skipUpToDate = true}).projects[0].upToDate);
}

}  // namespace
}  // namespace lumbrel

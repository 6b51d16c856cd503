#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>

#include "plan/build_plan.h"
#include "plan/build_state.h"
#include "plan/plan_lines.h"
#include "plan/project_file.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"
#include "toolkit/paths.h"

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
    const char* appReason;  // as Why gives it; "" when up to date
};

// The reason in a few words: "no output", "missing Main.frm", "newer Core.dll", "dependency Core.vbp".
std::string Why(const BuildPlan& plan, const PlannedProject& project) {
    const auto name = [](const std::wstring& path) { return ToUtf8(FileNameOf(path)); };
    switch (project.reason.kind) {
        case BuildReason::Kind::None:
            return "";
        case BuildReason::Kind::UnknownOutput:
            return "unknown output";
        case BuildReason::Kind::NoOutput:
            return "no output";
        case BuildReason::Kind::MissingInput:
            return "missing " + name(project.reason.file);
        case BuildReason::Kind::NewerInput:
            return "newer " + name(project.reason.file);
        case BuildReason::Kind::Dependency:
            return "dependency " + name(plan.projects.at(project.reason.dependency).fullPath);
        case BuildReason::Kind::LastFailed:
            return "last failed";
    }
    return "?";
}

const std::map<std::wstring, int> kCurrent = {
    {L"Core\\Core.vbp", 1}, {L"Core\\Core.cls", 1}, {L"bin\\Core.dll", 2},
    {L"App\\App.vbp", 1},   {L"App\\Main.frm", 1},  {L"App\\Main.frx", 1}, {L"bin\\App.exe", 3},
};

std::map<std::wstring, int> With(std::map<std::wstring, int> minutes, const std::wstring& file, int minute) {
    minutes[file] = minute;
    return minutes;
}

void MakeTree(const test::TempTree& tree, const std::map<std::wstring, int>& minutes) {
    for (const auto& [file, minute] : minutes) {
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
}

TEST(BuildPlan, LeavesUpToDateProjectsAlone) {
    const UpToDateCase cases[] = {
        {L"every output newer than its inputs", kCurrent, true, true, ""},
        {L"outputs as old as their inputs", With(With(kCurrent, L"bin\\Core.dll", 1), L"bin\\App.exe", 1), true,
         true, ""},
        {L"a source newer than the output", With(kCurrent, L"App\\Main.frm", 4), true, false, "newer Main.frm"},
        {L"a binary companion newer than the output", With(kCurrent, L"App\\Main.frx", 4), true, false,
         "newer Main.frx"},
        {L"the newest of the inputs newer than the output",
         With(With(With(kCurrent, L"App\\Main.frm", 5), L"App\\Main.frx", 6), L"App\\App.vbp", 4), true, false,
         "newer Main.frx"},
        {L"a binary companion missing", With(kCurrent, L"App\\Main.frx", -1), true, true, ""},
        {L"the project file newer than the output", With(kCurrent, L"App\\App.vbp", 4), true, false,
         "newer App.vbp"},
        {L"a source missing", With(kCurrent, L"App\\Main.frm", -1), true, false, "missing Main.frm"},
        {L"the output missing", With(kCurrent, L"bin\\App.exe", -1), true, false, "no output"},
        {L"a dependency's output newer", With(kCurrent, L"bin\\Core.dll", 3) , true, true, ""},
        {L"a dependency's output newer still", With(kCurrent, L"bin\\Core.dll", 4), true, false, "newer Core.dll"},
        {L"a dependency not up to date", With(kCurrent, L"Core\\Core.cls", 3), false, false, "dependency Core.vbp"},
        {L"a dependency without its output", With(kCurrent, L"bin\\Core.dll", -1), false, false,
         "dependency Core.vbp"},
        {L"the dependency and a source of its own", With(With(kCurrent, L"Core\\Core.cls", 3), L"App\\Main.frm", 4),
         false, false, "newer Main.frm"},
    };
    for (const UpToDateCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        MakeTree(tree, c.minutes);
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
            EXPECT_EQ(Why(plan, app), c.appReason);
            EXPECT_EQ(Why(plan, core), c.coreUpToDate                       ? ""
                                       : c.minutes.at(L"bin\\Core.dll") < 0 ? "no output"
                                                                             : "newer Core.cls");
        }
    }
}

// The IDE wrote Core's project file back after its output (AutoIncrementVer):
// newer than the output, yet unchanged while it is as the note of its last
// good build has it, beside that build's output. A last build that did not
// succeed is built again whatever the times say, until a good build's note.
TEST(BuildPlan, AProjectFileAsItsLastGoodBuildLeftItCountsAsUnchanged) {
    const auto touch = [](const std::wstring& relative, int minute) {
        return [=](const test::TempTree& tree) { SetMinute(tree.Path(relative), minute); };
    };
    const auto noteFailed = [](const test::TempTree& tree) {
        ASSERT_TRUE(BuildStateWriter(BuildStatePath(tree.Path(L"records")))
                        .Note(tree.Path(L"Core\\Core.vbp"), BuildNote::LastFailed()));
    };
    const auto noteGood = [](const test::TempTree& tree) {
        const auto note = NoteNow(tree.Path(L"Core\\Core.vbp"), tree.Path(L"bin\\Core.dll"));
        ASSERT_TRUE(note);
        ASSERT_TRUE(BuildStateWriter(BuildStatePath(tree.Path(L"records"))).Note(tree.Path(L"Core\\Core.vbp"), *note));
    };
    const struct {
        const char* what;
        bool noted;
        std::function<void(const test::TempTree&)> afterwards;
        bool upToDate;
        const char* coreReason;
    } cases[] = {
        {"without a note", false, [](const test::TempTree&) {}, false, "newer Core.vbp"},
        {"as noted", true, [](const test::TempTree&) {}, true, ""},
        {"edited since, to another size at the same time", true,
         [](const test::TempTree& tree) {
             test::WriteBytes(tree.Path(L"Core\\Core.vbp"), test::ReadBytes(tree.Path(L"Core\\Core.vbp")) + "Title=\"x\"\r\n");
             SetMinute(tree.Path(L"Core\\Core.vbp"), 3);
         },
         false, "newer Core.vbp"},
        {"written again since, the same bytes", true, touch(L"Core\\Core.vbp", 4), false, "newer Core.vbp"},
        {"its output replaced since by an older one", true, touch(L"bin\\Core.dll", 1), false, "newer Core.vbp"},
        {"a source newer since", true, touch(L"Core\\Core.cls", 4), false, "newer Core.cls"},
        {"its last build failed, the times saying it is current",
         true,
         [&](const test::TempTree& tree) {
             touch(L"Core\\Core.vbp", 1)(tree);
             noteFailed(tree);
         },
         false, "last failed"},
        {"a failure, then a good build",
         true,
         [&](const test::TempTree& tree) {
             noteFailed(tree);
             noteGood(tree);
         },
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        MakeTree(tree, With(kCurrent, L"Core\\Core.vbp", 3));
        const std::wstring state = BuildStatePath(tree.Path(L"records"));
        if (c.noted) {
            const auto note = NoteNow(tree.Path(L"Core\\Core.vbp"), tree.Path(L"bin\\Core.dll"));
            ASSERT_TRUE(note);
            ASSERT_TRUE(BuildStateWriter(state).Note(tree.Path(L"Core\\Core.vbp"), *note));
        }
        c.afterwards(tree);
        const BuildPlan plan = MakeBuildPlan({tree.Path(L"App\\App.vbp"), tree.Path(L"Core\\Core.vbp")},
                                             {.dependencyOrder = true, .skipUpToDate = true, .buildStatePath = state});
        ASSERT_EQ(plan.projects.size(), 2u);
        EXPECT_EQ(plan.projects[0].upToDate, c.upToDate);
        EXPECT_EQ(Why(plan, plan.projects[0]), c.coreReason);
        // Its dependent is current only through the note.
        EXPECT_EQ(plan.projects[1].upToDate, c.upToDate);
        EXPECT_EQ(Why(plan, plan.projects[1]), c.upToDate ? "" : "dependency Core.vbp");
    }
}

// Every source that is not there is named, not only the first: a user who
// restores one should not find the next only at the next run.
TEST(BuildPlan, EveryMissingSourceIsNamed) {
    test::TempTree tree;
    tree.MakeFile(L"App\\App.vbp",
                  "Type=Exe\r\nForm=Main.frm\r\nModule=mBase; Base.bas\r\nClass=CItem; Item.cls\r\n"
                  "ExeName32=\"App.exe\"\r\n");
    tree.MakeFile(L"App\\Base.bas");
    tree.MakeFile(L"App\\App.exe");
    const BuildPlan plan = MakeBuildPlan({tree.Path(L"App\\App.vbp")}, {.skipUpToDate = true});
    ASSERT_EQ(plan.projects.size(), 1u);
    EXPECT_FALSE(plan.projects[0].upToDate);
    EXPECT_EQ(PlanRemarks(plan, plan.projects[0]), std::vector<std::wstring>{L"ﾌｧｲﾙがありません: Main.frm、Item.cls"});
}

TEST(BuildPlan, AProjectWithoutAKnownOutputIsNeverUpToDate) {
    test::TempTree tree;
    tree.MakeFile(L"App.vbp", "Type=Exe\r\n");
    tree.MakeFile(L"App.exe");
    SetMinute(tree.Path(L"App.vbp"), 1);
    SetMinute(tree.Path(L"App.exe"), 2);
    const BuildPlan plan = MakeBuildPlan({tree.Path(L"App.vbp")}, {.skipUpToDate = true});
    EXPECT_FALSE(plan.projects[0].upToDate);
    EXPECT_EQ(Why(plan, plan.projects[0]), "unknown output");
}

// Without ExeName32 the IDE names the output after the project's Name, with
// its type's extension, in its output folder: where that file is there it is
// judged as an output; the project still names no output for the output check.
TEST(BuildPlan, WithoutExeName32TheIdesDefaultOutputCountsWhereItIsThere) {
    struct Case {
        const char* lines;
        const wchar_t* output;  // made at minute 2, after the project file; null: none
        const char* reason;
    };
    const Case cases[] = {
        {"Type=Exe\r\nName=\"App\"\r\n", L"App.exe", ""},
        {"Type=OleDll\r\nName=\"App\"\r\nPath32=\"bin\"\r\n", L"bin\\App.dll", ""},
        {"Type=OleExe\r\nName=App\r\n", L"App.exe", ""},
        {"Type=Control\r\nName=\"App\"\r\n", L"App.ocx", ""},
        {"Type=Exe\r\nName=\"App\"\r\nModule=modMain; modMain.bas\r\n", L"App.exe", "missing modMain.bas"},
        {"Type=Exe\r\nName=\"App\"\r\n", nullptr, "unknown output"},
        {"Type=OleDll\r\nName=\"App\"\r\n", L"App.exe", "unknown output"},
        {"Type=Exe\r\nName=\"App\"\r\nExeName32=\"Other.exe\"\r\n", L"App.exe", "no output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::TempTree tree;
        tree.MakeFile(L"App.vbp", c.lines);
        SetMinute(tree.Path(L"App.vbp"), 1);
        if (c.output) {
            tree.MakeFile(c.output);
            SetMinute(tree.Path(c.output), 2);
        }
        const BuildPlan plan = MakeBuildPlan({tree.Path(L"App.vbp")}, {.skipUpToDate = true});
        EXPECT_EQ(plan.projects[0].upToDate, *c.reason == '\0');
        EXPECT_EQ(Why(plan, plan.projects[0]), c.reason);
        if (std::string(c.lines).find("ExeName32") == std::string::npos) {
            EXPECT_EQ(plan.projects[0].outputPath, L"");
        }
    }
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

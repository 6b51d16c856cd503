#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include "plan/build_plan.h"
#include "plan/project_file.h"
#include "support/temp_tree.h"
#include "support/test_services.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"

namespace lumbrel {
namespace {

// A project of a small graph: name\name.vbp under the tree, with these lines.
struct Project {
    std::wstring name;
    std::wstring lines;
};

// A DLL built into the tree's shared bin folder, as real trees do.
std::wstring Dll(const std::wstring& name) {
    return L"Type=OleDll\r\nExeName32=\"" + name + L".dll\"\r\nPath32=\"..\\bin\"\r\n";
}
std::wstring UsesDll(const std::wstring& name) {
    return L"Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#..\\bin\\" + name + L".dll#" + name +
           L"\r\n";
}

struct GraphCase {
    const wchar_t* what;
    std::vector<Project> list;
    std::vector<std::wstring> order;         // names in build order
    std::vector<std::wstring> dependencies;  // per place: "level:name,name"
    std::vector<std::wstring> cycles = {};   // "name,name"
    std::vector<std::wstring> shared = {};   // "file:name,name"
    bool dependencyOrder = true;
    int lanes = 1;
    std::vector<int> chains = {};  // per place, when given: the longest chain waiting on it
};

std::wstring Names(const BuildPlan& plan, const std::vector<size_t>& positions,
                   const std::vector<std::wstring>& names) {
    std::wstring text;
    for (size_t position : positions) {
        if (!text.empty()) text += L",";
        text += names[plan.projects[position].listIndex];
    }
    return text;
}

TEST(BuildPlan, OrdersSmallGraphs) {
    const GraphCase cases[] = {
        {L"a chain given in reverse list order",
         {{L"App", L"Type=Exe\r\nExeName32=\"App.exe\"\r\n" + UsesDll(L"Mid")},
          {L"Mid", Dll(L"Mid") + UsesDll(L"Core")},
          {L"Core", Dll(L"Core")}},
         {L"Core", L"Mid", L"App"},
         {L"0:", L"1:Core", L"2:Mid"},
         {},
         {},
         true,
         1,
         {2, 1, 0}},
        {L"a diamond",
         {{L"App", UsesDll(L"Left") + UsesDll(L"Right")},
          {L"Left", Dll(L"Left") + UsesDll(L"Base")},
          {L"Right", Dll(L"Right") + UsesDll(L"Base")},
          {L"Base", Dll(L"Base")}},
         {L"Base", L"Left", L"Right", L"App"},
         {L"0:", L"1:Base", L"1:Base", L"2:Left,Right"}},
        {L"what waits on nothing keeps its list place",
         {{L"A", Dll(L"A")}, {L"B", Dll(L"B") + UsesDll(L"D")}, {L"C", Dll(L"C")}, {L"D", Dll(L"D")}},
         {L"A", L"C", L"D", L"B"},
         {L"0:", L"0:", L"0:", L"1:D"}},
        {L"a file name two projects produce, referenced by another machine's path",
         {{L"App",
           L"Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#D:\\Build\\Core.dll#Core\r\n"},
          {L"CoreDebug", L"ExeName32=\"Core.dll\"\r\nPath32=\"..\\debug\"\r\n"},
          {L"CoreRelease", L"ExeName32=\"core.DLL\"\r\nPath32=\"..\\release\"\r\n"}},
         {L"CoreDebug", L"CoreRelease", L"App"},
         {L"0:", L"0:", L"1:CoreDebug,CoreRelease"},
         {},
         {L"Core.dll:CoreDebug,CoreRelease"}},
        {L"the full path decides before the file name",
         {{L"App", L"Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#..\\release\\Core.dll#C\r\n"},
          {L"CoreDebug", L"ExeName32=\"Core.dll\"\r\nPath32=\"..\\debug\"\r\n"},
          {L"CoreRelease", L"ExeName32=\"Core.dll\"\r\nPath32=\"..\\release\"\r\n"}},
         {L"CoreDebug", L"CoreRelease", L"App"},
         {L"0:", L"0:", L"1:CoreRelease"},
         {},
         {L"Core.dll:CoreDebug,CoreRelease"}},
        {L"references that no selected project produces",
         {{L"App", L"Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#C:\\Windows\\system32\\stdole2."
                   L"tlb#OLE Automation\r\nObject={831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0; MSCOMCTL.OCX\r\n" +
                       UsesDll(L"NotSelected") + L"Reference=*\\A..\\Other\\Other.vbp\r\n"},
          {L"Lib", Dll(L"Lib")}},
         {L"App", L"Lib"},
         {L"0:", L"0:"}},
        {L"a control two programs use, and a project reference",
         {{L"One", L"Object={22222222-0000-0000-0000-000000000000}#1.0#0; Gauge.ocx\r\n"},
          {L"Two", L"Reference=*\\A..\\Gauge\\Gauge.vbp\r\n"},
          {L"Gauge", L"Type=Control\r\nExeName32=\"Gauge.ocx\"\r\nPath32=\"..\\bin\"\r\n"}},
         {L"Gauge", L"One", L"Two"},
         {L"0:", L"1:Gauge", L"1:Gauge"}},
        {L"a cycle, placed together after what it depends on, its members at the cycle's level",
         {{L"X", Dll(L"X")},
          {L"A", Dll(L"A") + UsesDll(L"B")},
          {L"B", Dll(L"B") + UsesDll(L"A") + UsesDll(L"Core")},
          {L"Core", Dll(L"Core")},
          {L"App", UsesDll(L"A")}},
         {L"X", L"Core", L"A", L"B", L"App"},
         {L"0:", L"0:", L"1:", L"1:Core,A", L"2:A"},
         {L"A,B"}},
        {L"variants that each reference their own output by name are no cycle",
         {{L"CoreDebug", L"ExeName32=\"Core.dll\"\r\nPath32=\"..\\debug\"\r\n"
                         L"Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#D:\\Build\\Core.dll#C\r\n"},
          {L"CoreRelease", L"ExeName32=\"Core.dll\"\r\nPath32=\"..\\release\"\r\n"
                           L"Reference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#Core.dll#C\r\n"},
          {L"GaugeA", L"ExeName32=\"Gauge.ocx\"\r\nPath32=\"..\\a\"\r\n"
                      L"Object={22222222-0000-0000-0000-000000000000}#1.0#0; Gauge.ocx\r\n"},
          {L"GaugeB", L"ExeName32=\"Gauge.ocx\"\r\nPath32=\"..\\b\"\r\n"
                      L"Object={22222222-0000-0000-0000-000000000000}#1.0#0; GAUGE.OCX\r\n"}},
         {L"CoreDebug", L"CoreRelease", L"GaugeA", L"GaugeB"},
         {L"0:", L"0:", L"0:", L"0:"},
         {},
         {L"Core.dll:CoreDebug,CoreRelease", L"Gauge.ocx:GaugeA,GaugeB"}},
        {L"order off: the list order exactly",
         {{L"App", UsesDll(L"Core")}, {L"Core", Dll(L"Core")}},
         {L"App", L"Core"},
         {L"0:", L"0:"},
         {},
         {},
         false},
        {L"order off with lanes: the list order, waiting on a project placed after it",
         {{L"App", UsesDll(L"Core")}, {L"Core", Dll(L"Core")}},
         {L"App", L"Core"},
         {L"1:Core", L"0:"},
         {},
         {},
         false,
         2},
        {L"a cycle in the list's order: within it only the edges to earlier members, at the cycle's level",
         {{L"X", Dll(L"X")},
          {L"A", Dll(L"A") + UsesDll(L"B")},
          {L"B", Dll(L"B") + UsesDll(L"A") + UsesDll(L"Core")},
          {L"Core", Dll(L"Core")},
          {L"App", UsesDll(L"A")}},
         {L"X", L"A", L"B", L"Core", L"App"},
         {L"0:", L"1:", L"1:A,Core", L"0:", L"2:A"},
         {L"A,B"},
         {},
         false,
         2,
         {0, 1, 0, 1, 0}},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        std::vector<std::wstring> paths, names;
        for (const Project& project : c.list) {
            const std::wstring relative = project.name + L"\\" + project.name + L".vbp";
            tree.MakeFile(relative, ToCodePage(project.lines, 932));
            paths.push_back(tree.Path(relative));
            names.push_back(project.name);
        }
        const BuildPlan plan = MakeBuildPlan(paths, {.dependencyOrder = c.dependencyOrder, .lanes = c.lanes});
        std::vector<std::wstring> order, dependencies, cycles, shared;
        std::vector<int> chains;
        for (const PlannedProject& project : plan.projects) {
            chains.push_back(project.chain);
            EXPECT_EQ(project.fullPath, paths[project.listIndex]);
            order.push_back(names[project.listIndex]);
            dependencies.push_back(std::to_wstring(project.level) + L":" +
                                   Names(plan, project.dependencies, names));
        }
        for (const auto& cycle : plan.cycles) cycles.push_back(Names(plan, cycle, names));
        for (const auto& output : plan.sharedOutputs) {
            shared.push_back(output.fileName + L":" + Names(plan, output.producers, names));
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(dependencies, c.dependencies);
        if (!c.chains.empty()) {
            EXPECT_EQ(chains, c.chains);
        }
        if (c.dependencyOrder || c.lanes > 1) {
            EXPECT_EQ(cycles, c.cycles);
            EXPECT_EQ(shared, c.shared);
        }
    }
}

TEST(BuildPlan, WithBothOptionsOffAndOneLaneItOpensNoProjectFile) {
    test::TempTree tree;
    tree.MakeFile(L"Lib\\Lib.vbp", "ExeName32=\"Lib.dll\"\r\n");
    const std::vector<std::wstring> paths = {tree.Path(L"App.vbp"), tree.Path(L"Lib\\Lib.vbp")};
    const BuildPlan plan = MakeBuildPlan(paths, {});
    ASSERT_EQ(plan.projects.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(plan.projects[i].listIndex, i);
        EXPECT_EQ(plan.projects[i].fullPath, paths[i]);
        EXPECT_TRUE(plan.projects[i].outputPath.empty());
    }
    // With the order on, or more than one lane, the same file gives its output.
    EXPECT_EQ(MakeBuildPlan(paths, {.dependencyOrder = true}).projects[1].outputPath, tree.Path(L"Lib\\Lib.dll"));
    EXPECT_EQ(MakeBuildPlan(paths, {.lanes = 2}).projects[1].outputPath, tree.Path(L"Lib\\Lib.dll"));
}

// The window's messages go through while the plan reads, between one file
// and the next, by the services' clock: none while it stands still, so a
// plan of thousands of files does not look at the queue once per file.
TEST(BuildPlan, LetsTheWindowsMessagesThroughWhileItReadsByTheClock) {
    test::TempTree tree;
    std::vector<std::wstring> paths;
    for (int i = 0; i < 10; ++i) {
        const std::wstring name = L"P" + std::to_wstring(i);
        tree.MakeFile(name + L"\\" + name + L".vbp", ToAnsi(Dll(name)));
        paths.push_back(tree.Path(name + L"\\" + name + L".vbp"));
    }
    test::TestServices services;
    services.clock = 0u;
    PlanOptions options{.dependencyOrder = true};
    options.services = &services;
    MakeBuildPlan(paths, options);
    EXPECT_EQ(services.yields, 0) << "a yield while no time passed";

    // Time passes as files are read. What the window does at the first yield
    // (here: the last project file changes to use the first one's DLL) comes
    // before the plan reads the files after it.
    services.clockStep = kPlanYieldMs / 2 + 1;
    services.atYield[1] = [&] { test::WriteBytes(paths.back(), ToAnsi(Dll(L"P9") + UsesDll(L"P0"))); };
    const BuildPlan plan = MakeBuildPlan(paths, options);
    EXPECT_GE(services.yields, 2);
    ASSERT_EQ(plan.projects.size(), 10u);
    const PlannedProject& last = plan.projects.back();
    EXPECT_EQ(last.fullPath, paths.back());
    ASSERT_EQ(last.dependencies.size(), 1u);
    EXPECT_EQ(plan.projects[last.dependencies[0]].fullPath, paths.front());
}

struct SharingCase {
    const wchar_t* what;
    std::vector<Project> list;             // name: the project file's path below the tree, without ".vbp"
    // "A+B:file" for each two that write a file in common, in list order, with
    // the name of the first they share as the plan spells it.
    std::vector<std::wstring> pairs;
    std::vector<std::wstring> loads = {};  // "A:Control" for each selected control a project loads
    std::vector<std::wstring> existing = {};  // files made below the tree before the plan
};

TEST(BuildPlan, TellsWhichBuildsWriteAFileInCommon) {
    const SharingCase cases[] = {
        {L"one output folder and an item's file name, letter case aside; another folder shares nothing",
         {{L"A\\A", Dll(L"A") + L"Module=mPublic; mPublic.bas\r\nForm=frmA.frm\r\n"},
          {L"B\\B", L"Type=Exe\r\nExeName32=\"B.exe\"\r\nPath32=\"..\\bin\"\r\nModule=Pub; ..\\Common\\MPUBLIC.BAS\r\n"},
          {L"C\\C", Dll(L"C") + L"Module=modC; modC.bas\r\n"},
          {L"D\\D", L"Type=OleDll\r\nExeName32=\"D.dll\"\r\nPath32=\"..\\other\"\r\nModule=mPublic; mPublic.bas\r\n"}},
         {L"A+B:mPublic.OBJ"}},
        {L"items of different kinds with one base name; a resource file is no item",
         {{L"A\\A", Dll(L"A") + L"Form=Main.frm\r\n"},
          {L"B\\B", Dll(L"B") + L"Designer=Main.Dsr\r\n"},
          {L"C\\C", Dll(L"C") + L"UserControl=Grid.ctl\r\nResFile32=\"Main.res\"\r\n"},
          {L"D\\D", Dll(L"D") + L"PropertyPage=Grid.pag\r\nUserDocument=Doc.dob\r\nClass=CDoc; Doc.cls\r\n"}},
         {L"A+B:Main.OBJ", L"C+D:Grid.OBJ"}},
        {L".exp and .lib: a DLL and a control of one base name in one folder, a program not",
         {{L"Core\\Core", Dll(L"Core")},
          {L"Ctl\\Ctl", L"Type=Control\r\nExeName32=\"core.ocx\"\r\nPath32=\"..\\bin\"\r\n"},
          {L"Exe\\Exe", L"Type=Exe\r\nExeName32=\"Core.exe\"\r\nPath32=\"..\\bin\"\r\n"},
          {L"Srv\\Srv", L"Type=OleExe\r\nExeName32=\"Core.exe\"\r\nPath32=\"..\\srv\"\r\n"}},
         {L"Core+Ctl:Core.exp"}},
        {L"one output file: a debug and a release project of one output, their items apart",
         {{L"Core\\CoreDebug", Dll(L"Core") + L"Module=modDebug; modDebug.bas\r\n"},
          {L"Core\\CoreRelease", Dll(L"Core") + L"Module=modRelease; modRelease.bas\r\n"},
          {L"Other\\Other", Dll(L"Other") + L"Module=modDebug; modDebug.bas\r\n"}},
         {L"CoreDebug+CoreRelease:Core.dll", L"CoreDebug+Other:modDebug.OBJ"}},
        {L"no ExeName32: the object files go beside the project file",
         {{L"Tools\\One", L"Type=Exe\r\nModule=modMain; modMain.bas\r\n"},
          {L"Tools\\Two", L"Type=Exe\r\nModule=modMain; ..\\Shared\\modMain.bas\r\n"},
          {L"Else\\Three", L"Type=Exe\r\nModule=modMain; modMain.bas\r\n"}},
         {L"One+Two:modMain.OBJ"}},
        {L"the selected controls a project loads",
         {{L"Gauge\\Gauge", L"Type=Control\r\nExeName32=\"Gauge.ocx\"\r\nPath32=\"..\\bin\"\r\n"},
          {L"One\\One", L"Object={22222222-0000-0000-0000-000000000000}#1.0#0; GAUGE.OCX\r\n" + UsesDll(L"Lib")},
          {L"Two\\Two", L"Reference=*\\A..\\Gauge\\Gauge.vbp\r\n"},
          {L"Lib\\Lib", Dll(L"Lib")}},
         {},
         {L"One:Gauge", L"Two:Gauge"}},
        {L"no ExeName32: the IDE's default output (Name and the type's extension) where it is there",
         {{L"A\\One", L"Type=Exe\r\nName=\"One\"\r\nPath32=\"..\\bin\"\r\nModule=modMain; modMain.bas\r\n"},
          {L"B\\Two", L"Type=Exe\r\nExeName32=\"Two.exe\"\r\nPath32=\"..\\bin\"\r\nModule=modMain; modMain.bas\r\n"},
          {L"C\\Three", L"Type=Exe\r\nName=\"Three\"\r\nPath32=\"..\\bin\"\r\nModule=modMain; modMain.bas\r\n"},
          {L"D\\Four", L"Type=Exe\r\nName=\"One\"\r\nPath32=\"..\\bin\"\r\n"}},
         {L"One+Two:modMain.OBJ", L"One+Four:One.exe"},
         {},
         {L"bin\\One.exe"}},
    };
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        for (const std::wstring& file : c.existing) tree.MakeFile(file);
        std::vector<std::wstring> paths, names;
        for (const Project& project : c.list) {
            const std::wstring relative = project.name + L".vbp";
            tree.MakeFile(relative, ToCodePage(project.lines, 932));
            paths.push_back(tree.Path(relative));
            names.push_back(project.name.substr(project.name.find(L'\\') + 1));
        }
        const BuildPlan plan = MakeBuildPlan(paths, {.dependencyOrder = true});
        std::vector<const PlannedProject*> byList(plan.projects.size());
        for (const PlannedProject& project : plan.projects) byList[project.listIndex] = &project;
        std::vector<std::wstring> pairs, loads;
        for (size_t a = 0; a < byList.size(); ++a) {
            for (size_t b = a + 1; b < byList.size(); ++b) {
                const auto& one = byList[a]->sharedWrites;
                const auto& other = byList[b]->sharedWrites;
                const auto common = std::find_first_of(one.begin(), one.end(), other.begin(), other.end());
                if (common != one.end())
                    pairs.push_back(names[a] + L"+" + names[b] + L":" + FileNameOf(plan.sharedFiles.at(*common)));
            }
            for (size_t control : byList[a]->controlsLoaded)
                loads.push_back(names[a] + L":" + names[plan.projects[control].listIndex]);
        }
        EXPECT_EQ(pairs, c.pairs);
        EXPECT_EQ(loads, c.loads);
    }
}

// The same folder named through another drive letter: under Wine, Z: reaches
// every folder of C: by its Unix path, as a mapped drive or subst would.
std::wstring ThroughDriveZ(const std::wstring& path) {
    using ToUnix = char*(CDECL*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unix) return {};
    std::wstring other = L"Z:";
    for (const char* c = unix; *c; ++c) other += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    HeapFree(GetProcessHeap(), 0, unix);
    return other;
}

// An output folder named through another drive letter is the folder itself:
// the builds into it share their object files, looked at once per spelling.
TEST(BuildPlan, AnOutputFolderThroughAnotherDriveLetterIsTheSameFolder) {
    test::TempTree tree;
    tree.MakeFile(L"bin\\readme.txt", "x");
    const std::wstring other = ThroughDriveZ(tree.Path(L"bin"));
    ASSERT_FALSE(other.empty()) << "no second name for the folder";
    ASSERT_NE(other.substr(0, 2), tree.Path(L"bin").substr(0, 2));
    const std::wstring module = L"Module=mPublic; ..\\Common\\mPublic.bas\r\n";
    tree.MakeFile(L"A\\A.vbp", ToCodePage(Dll(L"A") + module, 932));
    tree.MakeFile(L"B\\B.vbp",
                  ToCodePage(L"Type=OleDll\r\nExeName32=\"B.dll\"\r\nPath32=\"" + other + L"\"\r\n" + module, 932));
    tree.MakeFile(L"C\\C.vbp", ToCodePage(L"Type=OleDll\r\nExeName32=\"C.dll\"\r\nPath32=\"..\\lib\"\r\n" + module, 932));
    const BuildPlan plan =
        MakeBuildPlan({tree.Path(L"A\\A.vbp"), tree.Path(L"B\\B.vbp"), tree.Path(L"C\\C.vbp")}, {.lanes = 2});

    ASSERT_EQ(plan.projects.size(), 3u);
    EXPECT_EQ(plan.projects[0].sharedWrites, std::vector<std::uint32_t>{0});
    EXPECT_EQ(plan.projects[1].sharedWrites, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(plan.projects[2].sharedWrites.empty());
    EXPECT_EQ(plan.sharedFiles, std::vector<std::wstring>{tree.Path(L"bin\\mPublic.OBJ")});
}

// A type library registered for this test alone, as a control's setup
// registers it; gone again at the end.
class RegisteredLibrary {
public:
    RegisteredLibrary(const std::wstring& libid, const std::wstring& version, const std::wstring& file)
        : key_(L"TypeLib\\" + libid) {
        HKEY win32 = nullptr;
        const std::wstring path = key_ + L"\\" + version + L"\\0\\win32";
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &win32, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExW(win32, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                       static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(win32);
    }
    ~RegisteredLibrary() { RegDeleteTreeW(HKEY_CLASSES_ROOT, key_.c_str()); }
    RegisteredLibrary(const RegisteredLibrary&) = delete;
    RegisteredLibrary& operator=(const RegisteredLibrary&) = delete;

private:
    std::wstring key_;
};

// A control that no selected project builds is one number for all its users
// (its LIBID and version, however the file name is spelt), with its file
// where the registry names it (the version in hexadecimal there too), else
// beside the user's output, else nothing; a control of the batch is not one of them.
TEST(BuildPlan, NumbersTheControlsOutsideTheBatchWithTheirFiles) {
    test::TempTree tree;
    tree.MakeFile(L"sys\\Grid.ocx", "x");
    tree.MakeFile(L"bin\\Chart.ocx", "x");
    const RegisteredLibrary grid(L"{0A1B2C3D-0000-4000-8000-00000000C0DE}", L"1.a", tree.Path(L"sys\\Grid.ocx"));
    const std::wstring usesGrid = L"Object={0A1B2C3D-0000-4000-8000-00000000C0DE}#1.a#0; Grid.ocx\r\n";
    tree.MakeFile(L"Gauge\\Gauge.vbp",
                  ToCodePage(L"Type=Control\r\nExeName32=\"Gauge.ocx\"\r\nPath32=\"..\\bin\"\r\n", 932));
    tree.MakeFile(L"A\\A.vbp",
                  ToCodePage(Dll(L"A") + usesGrid + L"Object={0A1B2C3D-0000-4000-8000-00000000AAAA}#1.0#0; Gauge.ocx\r\n",
                             932));
    tree.MakeFile(L"B\\B.vbp",
                  ToCodePage(Dll(L"B") + L"Object={0A1B2C3D-0000-4000-8000-00000000C0DE}#1.a#0; GRID.OCX\r\n" +
                                 L"Object={0A1B2C3D-0000-4000-8000-00000000BBBB}#2.0#0; Chart.ocx\r\n",
                             932));
    tree.MakeFile(L"C\\C.vbp",
                  ToCodePage(Dll(L"C") + L"Object={0A1B2C3D-0000-4000-8000-00000000CCCC}#1.0#0; Lost.ocx\r\n", 932));
    const BuildPlan plan = MakeBuildPlan(
        {tree.Path(L"Gauge\\Gauge.vbp"), tree.Path(L"A\\A.vbp"), tree.Path(L"B\\B.vbp"), tree.Path(L"C\\C.vbp")},
        {.lanes = 2});

    ASSERT_EQ(plan.projects.size(), 4u);
    EXPECT_EQ(plan.projects[1].controlsLoaded, std::vector<size_t>{0});
    EXPECT_TRUE(plan.projects[0].outsideControls.empty());
    EXPECT_EQ(plan.projects[1].outsideControls, std::vector<size_t>{0});
    EXPECT_EQ(plan.projects[2].outsideControls, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(plan.projects[3].outsideControls, std::vector<size_t>{2});
    EXPECT_EQ(plan.outsideControls,
              (std::vector<std::wstring>{tree.Path(L"sys\\Grid.ocx"), tree.Path(L"bin\\Chart.ocx"), L""}));
}

// The system's 8.3 form of an existing path (Wine makes hashed ones, such as "SHAR~DAC").
std::wstring ShortForm(const std::wstring& path) {
    wchar_t text[1024] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), text, 1024);
    return length > 0 && length < 1024 ? text : L"";
}

TEST(BuildPlan, APathInThe83FormIsTheSameOutputAsItsLongForm) {
    test::TempTree tree;
    // Two producers of one name: only the path can tell which one is meant.
    tree.MakeFile(L"Lib\\Lib.vbp", "Type=OleDll\r\nExeName32=\"CustomLibrary.dll\"\r\nPath32=\"..\\Shared Files\"\r\n");
    tree.MakeFile(L"Old\\Old.vbp", "Type=OleDll\r\nExeName32=\"CustomLibrary.dll\"\r\nPath32=\"..\\Old Files\"\r\n");
    tree.MakeFile(L"Gauge Control\\Gauge.vbp", "Type=Control\r\nExeName32=\"Gauge.ocx\"\r\n");
    tree.MakeDir(L"Shared Files");
    tree.MakeDir(L"Old Files");
    const std::wstring folder = ShortForm(tree.Path(L"Shared Files"));
    ASSERT_NE(folder.find(L'~'), std::wstring::npos) << testing::PrintToString(folder);
    const std::wstring gauge = ShortForm(tree.Path(L"Gauge Control")) + L"\\Gauge.vbp";
    const auto app = [&](const std::wstring& reference) {
        tree.MakeFile(L"App\\App.vbp",
                      ToCodePage(L"Type=Exe\r\nReference=*\\G{11111111-2222-3333-4444-555555555555}#1.0#0#" +
                                     reference + L"#Lib\r\nReference=*\\A" + gauge + L"\r\n",
                                 932));
        const BuildPlan plan = MakeBuildPlan({tree.Path(L"App\\App.vbp"), tree.Path(L"Lib\\Lib.vbp"),
                                              tree.Path(L"Old\\Old.vbp"), tree.Path(L"Gauge Control\\Gauge.vbp")},
                                             {.dependencyOrder = true});
        std::wstring uses;
        for (const PlannedProject& project : plan.projects) {
            if (project.listIndex != 0) continue;
            for (size_t at : project.dependencies) uses += std::to_wstring(plan.projects[at].listIndex);
        }
        return uses;
    };
    // Before the build the folder alone is there: it is lengthened, the name kept.
    EXPECT_EQ(app(folder + L"\\CustomLibrary.dll"), L"13");
    // Once built, the IDE writes the file's own 8.3 name as well.
    tree.MakeFile(L"Shared Files\\CustomLibrary.dll", "built");
    const std::wstring file = ShortForm(tree.Path(L"Shared Files\\CustomLibrary.dll"));
    ASSERT_EQ(FileNameOf(file).find(L"CustomLibrary"), std::wstring::npos) << testing::PrintToString(file);
    EXPECT_EQ(app(file), L"13");
}

TEST(BuildPlan, AProjectFileThatCannotBeReadIsPlannedWithoutReferencesAndSaysWhy) {
    test::TempTree tree;
    tree.MakeFile(L"Core\\Core.vbp", ToCodePage(Dll(L"Core"), 932));
    tree.MakeFile(L"Held\\Held.vbp", ToCodePage(Dll(L"Held") + UsesDll(L"Core"), 932));
    tree.MakeFile(L"App\\App.vbp", "Reference=*\\A..\\Held\\Held.vbp\r\n");
    // Held open by another without any sharing, as an editor or a virus scanner may.
    const FileHandle held(CreateFileW(tree.Path(L"Held\\Held.vbp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    for (const PlanOptions& options : {PlanOptions{.dependencyOrder = true}, PlanOptions{.skipUpToDate = true}}) {
        const BuildPlan plan = MakeBuildPlan(
            {tree.Path(L"App\\App.vbp"), tree.Path(L"Held\\Held.vbp"), tree.Path(L"Core\\Core.vbp"),
             tree.Path(L"Missing\\Missing.vbp")},
            options);
        ASSERT_EQ(plan.projects.size(), 4u);
        std::vector<std::uint32_t> errors(4);
        for (const PlannedProject& project : plan.projects) errors[project.listIndex] = project.readError;
        EXPECT_EQ(errors, (std::vector<std::uint32_t>{0, ERROR_SHARING_VIOLATION, 0, ERROR_PATH_NOT_FOUND}));
        if (!options.dependencyOrder) continue;
        // Held is still what App waits on, and waits on nothing itself.
        std::vector<std::wstring> order;
        for (const PlannedProject& project : plan.projects) {
            order.push_back(std::to_wstring(project.listIndex) + L":" + std::to_wstring(project.dependencies.size()));
        }
        EXPECT_EQ(order, (std::vector<std::wstring>{L"1:0", L"0:1", L"2:0", L"3:0"}));
    }
}

}  // namespace
}  // namespace lumbrel

#include <gtest/gtest.h>

#include "plan/project_file.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

constexpr wchar_t kProject[] = L"C:\\Src\\App\\App.vbp";

// One reference as "kind|written|full path".
std::wstring Describe(const ProjectReference& reference) {
    const wchar_t* kind = reference.kind == ProjectReference::Kind::TypeLibrary ? L"G"
                          : reference.kind == ProjectReference::Kind::Project   ? L"A"
                                                                                : L"O";
    return std::wstring(kind) + L"|" + reference.written + L"|" + reference.fullPath;
}

struct ReadingCase {
    const wchar_t* what;
    std::wstring lines;  // written to the file in code page 932
    std::wstring type;
    std::wstring output;
    std::vector<std::wstring> references = {};
    std::vector<std::wstring> sources = {};
    std::vector<std::wstring> companions = {};
    std::vector<std::wstring> items = {};  // the base names whose object files a native compile writes
};

TEST(ProjectFile, ReadsTheKeysThatMatter) {
    const ReadingCase cases[] = {
        {L"quoted values, relative Path32",
         L"Type=Exe\r\nName=\"App\"\r\nExeName32=\"App.exe\"\r\nPath32=\"..\\bin\"\r\n", L"Exe",
         L"C:\\Src\\bin\\App.exe"},
        {L"absolute Path32, keys in any case",
         L"type=OleDll\r\nexename32=\"Core.dll\"\r\nPATH32=\"D:\\Out\"\r\n", L"OleDll", L"D:\\Out\\Core.dll"},
        {L"no Path32: the project's folder; lines ended by LF alone", L"Type=Control\nExeName32=\"Gauge.ocx\"\n",
         L"Control", L"C:\\Src\\App\\Gauge.ocx"},
        {L"no ExeName32: no known output", L"Type=Exe\r\nPath32=\"..\\bin\"\r\n", L"Exe", L""},
        {L"*\\G: the fourth field, with spaces in the path and # in the description",
         L"Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#..\\..\\Common Files\\Shared "
         L"Lib.dll#Shared #1 Library\r\n"
         L"Reference=*\\G{5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}#1.0#0#D:\\Projects\\Core\\Core.dll#Core\r\n",
         L"", L"",
         {L"G|..\\..\\Common Files\\Shared Lib.dll|C:\\Common Files\\Shared Lib.dll",
          L"G|D:\\Projects\\Core\\Core.dll|D:\\Projects\\Core\\Core.dll"}},
        {L"*\\A and Object=",
         L"Reference=*\\A..\\Core\\Core.vbp\r\n"
         L"Object={831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0; MSCOMCTL.OCX\r\n"
         L"Object=*\\A..\\Gauge\\Gauge.vbp\r\n",
         L"", L"",
         {L"A|..\\Core\\Core.vbp|C:\\Src\\Core\\Core.vbp", L"O|MSCOMCTL.OCX|",
          L"A|..\\Gauge\\Gauge.vbp|C:\\Src\\Gauge\\Gauge.vbp"}},
        {L"sources, the file after \"; \", and the binary companions",
         L"Form=frmMain.frm\r\nModule=modMain; modMain.bas\r\nClass=CThing; ..\\Shared\\CThing.cls\r\n"
         L"UserControl=Gauge.ctl\r\nPropertyPage=Page.pag\r\nUserDocument=Doc.dob\r\nDesigner=Report.Dsr\r\n"
         L"ResFile32=\"App.RES\"\r\n",
         L"", L"", {},
         {L"C:\\Src\\App\\frmMain.frm", L"C:\\Src\\App\\modMain.bas", L"C:\\Src\\Shared\\CThing.cls",
          L"C:\\Src\\App\\Gauge.ctl", L"C:\\Src\\App\\Page.pag", L"C:\\Src\\App\\Doc.dob",
          L"C:\\Src\\App\\Report.Dsr", L"C:\\Src\\App\\App.RES"},
         {L"C:\\Src\\App\\frmMain.frx", L"C:\\Src\\App\\Gauge.ctx", L"C:\\Src\\App\\Page.pgx",
          L"C:\\Src\\App\\Doc.dox", L"C:\\Src\\App\\Report.dsx"},
         {L"frmMain", L"modMain", L"CThing", L"Gauge", L"Page", L"Doc", L"Report"}},
        {L"Shift-JIS names whose trail byte is 0x5C",
         L"ExeName32=\"ソフト表.exe\"\r\nPath32=\"..\\表示\"\r\nForm=十能\\表.frm\r\n"
         L"Reference=*\\G{00000000-0000-0000-0000-000000000001}#1.0#0#..\\能\\ソ.dll#ソ\r\n",
         L"", L"C:\\Src\\表示\\ソフト表.exe", {L"G|..\\能\\ソ.dll|C:\\Src\\能\\ソ.dll"},
         {L"C:\\Src\\App\\十能\\表.frm"}, {L"C:\\Src\\App\\十能\\表.frx"}, {L"表"}},
        {L"keys after a section header belong to an add-in",
         L"ExeName32=\"App.exe\"\r\n[MS Transaction Server]\r\nExeName32=\"Other.exe\"\r\nForm=x.frm\r\n", L"",
         L"C:\\Src\\App\\App.exe"},
        {L"none of the keys", L"VersionCompatible32=\"0\"\r\nnot a key line\r\n=\r\n", L"", L""},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProjectFile project = ParseProjectFile(ToCodePage(c.lines, 932), kProject);
        EXPECT_TRUE(project.readable);
        EXPECT_EQ(project.type, c.type);
        EXPECT_EQ(project.outputPath, c.output);
        std::vector<std::wstring> references;
        for (const ProjectReference& reference : project.references) references.push_back(Describe(reference));
        EXPECT_EQ(references, c.references);
        EXPECT_EQ(project.sources, c.sources);
        EXPECT_EQ(project.companions, c.companions);
        EXPECT_EQ(project.itemNames, c.items);
    }
}

TEST(ProjectFile, AFileThatCannotBeReadIsAProjectWithoutReferencesOrOutput) {
    test::TempTree tree;
    tree.MakeDir(L"Folder.vbp");
    for (const std::wstring& path : {tree.Path(L"Missing.vbp"), tree.Path(L"Folder.vbp")}) {
        const ProjectFile project = ReadProjectFile(path);
        EXPECT_FALSE(project.readable);
        EXPECT_TRUE(project.outputPath.empty());
        EXPECT_TRUE(project.references.empty());
        EXPECT_TRUE(project.sources.empty());
    }
}

TEST(ProjectFile, ReadsTheFileInItsCodePage) {
    test::TempTree tree;
    tree.MakeFile(L"表\\App.vbp", ToCodePage(L"ExeName32=\"表示.exe\"\r\nPath32=\"ソ\"\r\n", 932));
    EXPECT_EQ(ReadProjectFile(tree.Path(L"表\\App.vbp")).outputPath, tree.Path(L"表\\ソ\\表示.exe"));
}

}  // namespace
}  // namespace lumbrel

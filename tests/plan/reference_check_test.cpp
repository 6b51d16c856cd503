#include <gtest/gtest.h>

#include "plan/build_plan.h"
#include "plan/project_file.h"
#include "plan/reference_check.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

constexpr wchar_t kBase[] = L"{5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}";
constexpr wchar_t kOther[] = L"{0E9C1B0A-2222-4B1F-8C77-31A0C4D1E2F3}";

struct LineCase {
    const wchar_t* what;
    std::wstring line;  // one line of the dependent's project file
    std::optional<TypeLibraryIdentity> built;
    ReferenceVerdict verdict;
    std::wstring written = {};  // the reference as the mismatch names it
};

TEST(ReferenceCheck, ComparesEachReferenceLineWithTheBuiltTypeLibrary) {
    const std::wstring g = L"Reference=*\\G";
    const std::wstring path = L"#0#..\\bin\\Base.dll#Base\r\n";
    using enum ReferenceVerdict;
    const LineCase cases[] = {
        {L"the same LIBID and version", g + kBase + L"#1.0" + path, TypeLibraryIdentity{kBase, 1, 0}, Matches},
        {L"a higher minor version built", g + kBase + L"#1.0" + path, TypeLibraryIdentity{kBase, 1, 3}, Matches},
        {L"a lower minor version built", g + kBase + L"#1.2" + path, TypeLibraryIdentity{kBase, 1, 1}, Mismatch,
         std::wstring(kBase) + L"#1.2"},
        {L"another major version", g + kBase + L"#1.0" + path, TypeLibraryIdentity{kBase, 2, 0}, Mismatch,
         std::wstring(kBase) + L"#1.0"},
        {L"another LIBID", g + kOther + L"#1.0" + path, TypeLibraryIdentity{kBase, 1, 0}, Mismatch,
         std::wstring(kOther) + L"#1.0"},
        {L"hexadecimal versions: 1.a is 1.10, above 1.9", g + kBase + L"#1.a" + path,
         TypeLibraryIdentity{kBase, 1, 9}, Mismatch, std::wstring(kBase) + L"#1.a"},
        {L"hexadecimal versions: 1.a is met by 1.10", g + kBase + L"#1.a" + path,
         TypeLibraryIdentity{kBase, 1, 10}, Matches},
        {L"hexadecimal major: c.0 is 12", g + kBase + L"#c.0" + path, TypeLibraryIdentity{kBase, 12, 0}, Matches},
        {L"a LIBID written in lower case", g + L"{5d2d6e38-1111-4e70-9d3f-2c3b6e0b2c11}#1.0" + path,
         TypeLibraryIdentity{kBase, 1, 0}, Matches},
        {L"Object= of a control, matching", L"Object=" + std::wstring(kBase) + L"#2.1#0; Base.ocx\r\n",
         TypeLibraryIdentity{kBase, 2, 1}, Matches},
        {L"Object= of a control, built anew", L"Object=" + std::wstring(kBase) + L"#2.1#0; Base.ocx\r\n",
         TypeLibraryIdentity{kOther, 1, 0}, Mismatch, std::wstring(kBase) + L"#2.1"},
        {L"an output without a type library (a standard EXE)", g + kBase + L"#1.0" + path, std::nullopt,
         NotChecked},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProjectFile project = ParseProjectFile(ToCodePage(c.line, 932), L"C:\\Src\\App\\App.vbp");
        ASSERT_EQ(project.references.size(), 1u);
        const ProjectReference& reference = project.references[0];
        ASSERT_TRUE(reference.library);
        EXPECT_EQ(CompareReference(*reference.library, c.built), c.verdict);
        const std::vector<ReferenceMismatch> mismatches = MismatchedReferences(
            {{*reference.library, reference.libraryWritten, {0}}}, [&](size_t) { return c.built; },
            [](size_t) { return std::wstring(L"C:\\Src\\bin\\Base.dll"); });
        if (c.verdict == Mismatch) {
            ASSERT_EQ(mismatches.size(), 1u);
            EXPECT_EQ(MismatchText(mismatches[0]),
                      L"Base.dll: 参照 " + c.written + L", 出力 " + LibraryText(*c.built));
        } else {
            EXPECT_TRUE(mismatches.empty());
        }
    }
}

TEST(ReferenceCheck, ReadsNoLibraryFromLinesWithoutOne) {
    const wchar_t* lines[] = {
        L"Reference=*\\A..\\Base\\Base.vbp\r\n",
        L"Reference=*\\Gnot-a-guid#1.0#0#..\\bin\\Base.dll#Base\r\n",
        L"Reference=*\\G{5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}#one.0#0#..\\bin\\Base.dll#Base\r\n",
        L"Object=*\\A..\\Gauge\\Gauge.vbp\r\n",
    };
    for (const wchar_t* line : lines) {
        SCOPED_TRACE(line);
        const ProjectFile project = ParseProjectFile(ToCodePage(line, 932), L"C:\\Src\\App\\App.vbp");
        ASSERT_EQ(project.references.size(), 1u);
        EXPECT_FALSE(project.references[0].library);
    }
}

TEST(ReferenceCheck, OutputIsTheBuiltVersionInHex) {
    EXPECT_EQ(LibraryText({kBase, 2, 10}), std::wstring(kBase) + L"#2.a");
}

// The plan hands each project the references that name a project it depends
// on, with that producer's place, and finds a binary-compatible project that
// names its own output as its compatibility file.
TEST(ReferenceCheck, ThePlanPairsReferencesWithTheirProducers) {
    test::TempTree tree;
    tree.MakeFile(L"Base\\Base.vbp", ToCodePage(L"Type=OleDll\r\nExeName32=\"Base.dll\"\r\nPath32=\"..\\bin\"\r\n"
                                                L"CompatibleMode=\"2\"\r\nCompatibleEXE32=\"..\\bin\\Base.dll\"\r\n",
                                                932));
    tree.MakeFile(L"Kept\\Kept.vbp", ToCodePage(L"Type=OleDll\r\nExeName32=\"Kept.dll\"\r\nPath32=\"..\\bin\"\r\n"
                                                L"CompatibleMode=\"2\"\r\nCompatibleEXE32=\"..\\compat\\Kept.dll\"\r\n",
                                                932));
    tree.MakeFile(L"App\\App.vbp",
                   ToCodePage(L"Type=Exe\r\nExeName32=\"App.exe\"\r\n"
                              L"Reference=*\\G" + std::wstring(kBase) + L"#1.a#0#D:\\Elsewhere\\Base.dll#Base\r\n"
                              L"Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#..\\stdole2.tlb#OLE\r\n"
                              L"Object=" + std::wstring(kOther) + L"#1.0#0; Kept.dll\r\n",
                              932));
    const BuildPlan plan = MakeBuildPlan({tree.Path(L"App\\App.vbp"), tree.Path(L"Base\\Base.vbp"),
                                          tree.Path(L"Kept\\Kept.vbp")},
                                         {true, false});
    ASSERT_EQ(plan.projects.size(), 3u);
    const PlannedProject& app = plan.projects[2];
    ASSERT_EQ(app.listIndex, 0u);
    // stdole2.tlb is no project of the batch: nothing to compare it with.
    ASSERT_EQ(app.libraryReferences.size(), 2u);
    EXPECT_EQ(app.libraryReferences[0].written, std::wstring(kBase) + L"#1.a");
    EXPECT_EQ(app.libraryReferences[0].referred.minor, 10u);
    EXPECT_EQ(app.libraryReferences[0].producers, std::vector<size_t>{0});
    EXPECT_EQ(app.libraryReferences[1].producers, std::vector<size_t>{1});
    EXPECT_TRUE(plan.projects[0].compatibleWithOwnOutput);
    EXPECT_FALSE(plan.projects[1].compatibleWithOwnOutput);
    EXPECT_FALSE(app.compatibleWithOwnOutput);
}

}  // namespace
}  // namespace lumbrel

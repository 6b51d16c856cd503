#include <gtest/gtest.h>

#include "plan/build_plan.h"
#include "plan/plan_lines.h"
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
    std::wstring message = {};  // the mismatch's text, LIBIDs as "B" and "O"
};

std::wstring Named(std::wstring text) {
    for (const auto& [libid, name] : {std::pair{std::wstring(kBase), L"B"}, std::pair{std::wstring(kOther), L"O"}}) {
        for (size_t at = text.find(libid); at != std::wstring::npos; at = text.find(libid)) text.replace(at, libid.size(), name);
    }
    return text;
}

// The IDE finds a registered library by its LIBID and builds against it when
// it is at least the version written, the major version included: a real
// tree's users of one binary-compatible DLL referred to it as 1.0, 2.0, 2.1,
// 3.1, 5.0, a.1 and a.2, all built against a.2.
TEST(ReferenceCheck, ComparesEachReferenceLineWithTheBuiltTypeLibrary) {
    const std::wstring g = L"Reference=*\\G";
    const std::wstring path = L"#0#..\\bin\\Base.dll#Base\r\n";
    using enum ReferenceVerdict;
    const LineCase cases[] = {
        {L"the same LIBID and version", g + kBase + L"#1.0" + path, TypeLibraryIdentity{kBase, 1, 0}, Matches},
        {L"a higher minor version built", g + kBase + L"#1.0" + path, TypeLibraryIdentity{kBase, 1, 3}, Matches},
        {L"a lower minor version built", g + kBase + L"#1.2" + path, TypeLibraryIdentity{kBase, 1, 1}, Mismatch,
         L"Base.dll: 参照 B#1.2, 出力 B#1.1"},
        {L"a higher major version built", g + kBase + L"#1.0" + path, TypeLibraryIdentity{kBase, 10, 2}, Matches},
        {L"a higher major version with a lower minor", g + kBase + L"#3.1" + path, TypeLibraryIdentity{kBase, 5, 0},
         Matches},
        {L"a lower major version built", g + kBase + L"#2.0" + path, TypeLibraryIdentity{kBase, 1, 9}, Mismatch,
         L"Base.dll: 参照 B#2.0, 出力 B#1.9"},
        {L"another LIBID", g + kOther + L"#1.0" + path, TypeLibraryIdentity{kBase, 1, 0}, Mismatch,
         L"Base.dll: 参照 O#1.0, 出力 B#1.0"},
        {L"hexadecimal versions: 1.a is 1.10, above 1.9", g + kBase + L"#1.a" + path,
         TypeLibraryIdentity{kBase, 1, 9}, Mismatch, L"Base.dll: 参照 B#1.a (1.10), 出力 B#1.9"},
        {L"hexadecimal versions: 1.a is met by 1.10", g + kBase + L"#1.a" + path,
         TypeLibraryIdentity{kBase, 1, 10}, Matches},
        {L"hexadecimal major: c.0 is 12, above b.1f", g + kBase + L"#c.0" + path, TypeLibraryIdentity{kBase, 11, 31},
         Mismatch, L"Base.dll: 参照 B#c.0 (12.0), 出力 B#b.1f (11.31)"},
        {L"a LIBID written in lower case", g + L"{5d2d6e38-1111-4e70-9d3f-2c3b6e0b2c11}#1.0" + path,
         TypeLibraryIdentity{kBase, 1, 0}, Matches},
        {L"Object= of a control, matching", L"Object=" + std::wstring(kBase) + L"#2.1#0; Base.ocx\r\n",
         TypeLibraryIdentity{kBase, 2, 1}, Matches},
        {L"Object= of a control, built anew", L"Object=" + std::wstring(kBase) + L"#2.1#0; Base.ocx\r\n",
         TypeLibraryIdentity{kOther, 1, 0}, Mismatch, L"Base.dll: 参照 B#2.1, 出力 O#1.0"},
        {L"an output without a type library (a standard EXE)", g + kBase + L"#1.0" + path, std::nullopt,
         NotChecked},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProjectFile project = ParseProjectFile(ToCodePage(c.line, 932), L"C:\\Src\\App\\App.vbp");
        ASSERT_EQ(project.references.size(), 1u);
        const ProjectReference& reference = project.references[0];
        ASSERT_TRUE(reference.library);
        EXPECT_TRUE(reference.unreadableLine.empty());
        EXPECT_EQ(CompareReference(*reference.library, c.built), c.verdict);
        const std::vector<ReferenceMismatch> mismatches = MismatchedReferences(
            {{*reference.library, reference.libraryWritten, {0}}}, [&](size_t) { return c.built; },
            [](size_t) { return std::wstring(L"C:\\Src\\bin\\Base.dll"); },
            [](size_t) { return std::wstring(L"C:\\Src\\Base\\Base.vbp"); });
        if (c.verdict == Mismatch) {
            ASSERT_EQ(mismatches.size(), 1u);
            EXPECT_EQ(Named(MismatchText(mismatches[0])), c.message);
        } else {
            EXPECT_TRUE(mismatches.empty());
        }
    }
}

// A release and a debug variant both produce Base.dll: either one that
// satisfies the reference will do; when neither does, each is named by its project.
TEST(ReferenceCheck, TwoProducersOfOneNameAreEachNamedWhenBothMismatch) {
    const TypeLibraryIdentity referred{kBase, 2, 0};
    const std::vector<CheckedReference> references = {{referred, std::wstring(kBase) + L"#2.0", {3, 5}}};
    const auto outputOf = [](size_t) { return std::wstring(L"C:\\Src\\bin\\Base.dll"); };
    const auto projectOf = [](size_t at) {
        return at == 3 ? std::wstring(L"C:\\Src\\Base\\Release.vbp") : std::wstring(L"C:\\Src\\Base\\Debug.vbp");
    };
    struct Case {
        const wchar_t* what;
        std::optional<TypeLibraryIdentity> release, debug;
        std::vector<std::wstring> messages;
    };
    const Case cases[] = {
        {L"both mismatch", TypeLibraryIdentity{kOther, 2, 0}, TypeLibraryIdentity{kBase, 1, 0},
         {L"Base.dll (C:\\Src\\Base\\Release.vbp): 参照 B#2.0, 出力 O#2.0",
          L"Base.dll (C:\\Src\\Base\\Debug.vbp): 参照 B#2.0, 出力 B#1.0"}},
        {L"one matches", TypeLibraryIdentity{kOther, 2, 0}, TypeLibraryIdentity{kBase, 2, 1}, {}},
        {L"one mismatches, the other not built yet", std::nullopt, TypeLibraryIdentity{kBase, 1, 0},
         {L"Base.dll (C:\\Src\\Base\\Debug.vbp): 参照 B#2.0, 出力 B#1.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> messages;
        for (const ReferenceMismatch& mismatch : MismatchedReferences(
                 references, [&](size_t at) { return at == 3 ? c.release : c.debug; }, outputOf, projectOf))
            messages.push_back(Named(MismatchText(mismatch)));
        EXPECT_EQ(messages, c.messages);
    }
}

// What cannot be read is kept as the line, so the plan can say the check passed it over.
TEST(ReferenceCheck, ReadsNoLibraryFromLinesWithoutOne) {
    struct Case {
        const wchar_t* line;
        bool unreadable;
    };
    const Case cases[] = {
        {L"Reference=*\\A..\\Base\\Base.vbp", false},
        {L"Object=*\\A..\\Gauge\\Gauge.vbp", false},
        {L"Reference=*\\Gnot-a-guid#1.0#0#..\\bin\\Base.dll#Base", true},
        {L"Reference=*\\G5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11#1.0#0#..\\bin\\Base.dll#Base", true},
        {L"Reference=*\\G{5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}#one.0#0#..\\bin\\Base.dll#Base", true},
        {L"Reference=*\\G{5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}#1.0.0#0#..\\bin\\Base.dll#Base", true},
        {L"Reference=*\\G{5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}#x.y#0#..\\bin\\Base.dll#Base", true},
        {L"Object={5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}#2#0; Gauge.ocx", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ProjectFile project =
            ParseProjectFile(ToCodePage(std::wstring(c.line) + L"\r\n", 932), L"C:\\Src\\App\\App.vbp");
        ASSERT_EQ(project.references.size(), 1u);
        EXPECT_FALSE(project.references[0].library);
        EXPECT_EQ(project.references[0].unreadableLine, c.unreadable ? c.line : L"");
    }
}

TEST(ReferenceCheck, OutputIsTheBuiltVersionInHexWithTheDecimalWhereItDiffers) {
    EXPECT_EQ(LibraryText({kBase, 2, 10}), std::wstring(kBase) + L"#2.a (2.10)");
    EXPECT_EQ(LibraryText({kBase, 2, 9}), std::wstring(kBase) + L"#2.9");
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

// A reference to a project of the batch whose LIBID or version cannot be read
// is named with its line by the plan (and so by /plan and the record); one to
// a library outside the batch has nothing to be checked against. The project
// is planned as before.
TEST(ReferenceCheck, ThePlanSaysWhichReferencesItCannotRead) {
    test::TempTree tree;
    tree.MakeFile(L"Base\\Base.vbp", ToCodePage(L"Type=OleDll\r\nExeName32=\"Base.dll\"\r\nPath32=\"..\\bin\"\r\n", 932));
    const std::wstring unreadable =
        L"Reference=*\\G" + std::wstring(kBase) + L"#1.0.0#0#..\\bin\\Base.dll#Base";
    tree.MakeFile(L"App\\App.vbp",
                   ToCodePage(L"Type=Exe\r\nExeName32=\"App.exe\"\r\n" + unreadable +
                                  L"\r\nReference=*\\G{00020430-0000-0000-C000-000000000046}#x.y#0#..\\stdole2.tlb#OLE\r\n",
                              932));
    const BuildPlan plan =
        MakeBuildPlan({tree.Path(L"App\\App.vbp"), tree.Path(L"Base\\Base.vbp")}, {.dependencyOrder = true});
    ASSERT_EQ(plan.projects.size(), 2u);
    EXPECT_EQ(plan.projects[1].dependencies, std::vector<size_t>{0});
    EXPECT_TRUE(plan.projects[1].libraryReferences.empty());
    const std::vector<std::wstring> lines = PlanLines(plan);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back(), L"参照を読めません: " + tree.Path(L"App\\App.vbp") + L"  " + unreadable);
}

}  // namespace
}  // namespace lumbrel

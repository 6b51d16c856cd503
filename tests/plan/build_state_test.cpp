// The build-state file shared by every program of the user: each writer keeps
// the others' lines, and a file that is not what we write holds no notes.
#include "plan/build_state.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_tree.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"

namespace lumbrel {
namespace {

BuildNote NoteOf(std::uint64_t n) {
    return {1000 + n, 10 + n, 2000 + n};
}

class BuildStateTest : public testing::Test {
protected:
    // A project file of the tree (the writer drops the lines of those that are gone).
    std::wstring Project(const std::wstring& name) const {
        const std::wstring path = tree.Path(L"src\\" + name);
        if (!test::FileExists(path)) tree.MakeFile(L"src\\" + name, "Type=Exe\r\n");
        return path;
    }
    std::wstring StatePath() const { return BuildStatePath(tree.Path(L"records")); }

    test::TempTree tree;
};

TEST_F(BuildStateTest, EachWriterChangesOnlyItsOwnLinesAndTheLinesOfMissingProjectsGo) {
    BuildStateWriter first(StatePath()), second(StatePath());
    ASSERT_TRUE(first.Note(Project(L"A.vbp"), NoteOf(1)));   // makes the records folder too
    ASSERT_TRUE(second.Note(Project(L"B.vbp"), NoteOf(2)));
    ASSERT_TRUE(first.Note(Project(L"C.vbp"), NoteOf(3)));   // first never saw B's line
    ASSERT_TRUE(second.Note(Project(L"A.vbp"), NoteOf(4)));  // a later build of A
    BuildNotes notes = ReadBuildState(StatePath());
    ASSERT_NE(notes.Find(Project(L"A.vbp")), nullptr);
    EXPECT_EQ(*notes.Find(Project(L"A.vbp")), NoteOf(4));
    ASSERT_NE(notes.Find(Project(L"B.vbp")), nullptr);
    EXPECT_EQ(*notes.Find(Project(L"B.vbp")), NoteOf(2));
    // The path is found in any letter case.
    std::wstring upper = Project(L"C.vbp");
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    ASSERT_NE(notes.Find(upper), nullptr);
    EXPECT_EQ(*notes.Find(upper), NoteOf(3));

    ASSERT_TRUE(DeleteFileW(Project(L"B.vbp").c_str()));
    BuildStateWriter third(StatePath());
    ASSERT_TRUE(third.Note(Project(L"D.vbp"), NoteOf(5)));
    notes = ReadBuildState(StatePath());
    EXPECT_EQ(notes.Find(Project(L"B.vbp")), nullptr);
    EXPECT_NE(notes.Find(Project(L"A.vbp")), nullptr);
    EXPECT_NE(notes.Find(Project(L"D.vbp")), nullptr);
    EXPECT_FALSE(test::FileExists(StatePath() + L".tmp"));
}

TEST_F(BuildStateTest, TwoWritersAtOnceLoseNoLine) {
    constexpr int kEach = 40;
    std::vector<std::wstring> projects[2];
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kEach; ++i)
            projects[w].push_back(Project(L"W" + std::to_wstring(w) + L"_" + std::to_wstring(i) + L".vbp"));
    }
    BuildStateWriter(StatePath()).Note(Project(L"Start.vbp"), NoteOf(0));  // the folder and a first file
    std::vector<bool> wrote[2] = {std::vector<bool>(kEach), std::vector<bool>(kEach)};
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = std::thread([&, w] {
            BuildStateWriter writer(StatePath());
            for (int i = 0; i < kEach; ++i) wrote[w][i] = writer.Note(projects[w][i], NoteOf(i));
        });
    }
    for (std::thread& writer : writers) writer.join();
    const BuildNotes notes = ReadBuildState(StatePath());
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_TRUE(wrote[w][i]);
            EXPECT_NE(notes.Find(projects[w][i]), nullptr) << w << " " << i;
        }
    }
}

// Only a writer's first write reads and writes the file whole: the later ones
// append their lines to it (the same file, not a new one moved over it), so a
// large file costs as much once per batch, not once per build. An append that
// a kill cut short loses its own line only; the next write makes it whole.
TEST_F(BuildStateTest, LaterWritesAppendAndACutLastLineLosesOnlyItself) {
    BuildStateWriter other(StatePath());
    ASSERT_TRUE(other.Note(Project(L"Old.vbp"), NoteOf(0)));
    BuildStateWriter writer(StatePath());
    ASSERT_TRUE(writer.Note(Project(L"A.vbp"), NoteOf(1)));
    const std::optional<FileIdentity> whole = IdentifyFile(StatePath());
    ASSERT_TRUE(whole);
    ASSERT_TRUE(writer.Note(Project(L"B.vbp"), NoteOf(2)));
    ASSERT_TRUE(writer.Note(Project(L"A.vbp"), NoteOf(3)));  // a later build of A
    EXPECT_EQ(IdentifyFile(StatePath()), whole) << "written whole again";
    BuildNotes notes = ReadBuildState(StatePath());
    ASSERT_NE(notes.Find(Project(L"A.vbp")), nullptr);
    EXPECT_EQ(*notes.Find(Project(L"A.vbp")), NoteOf(3));
    EXPECT_NE(notes.Find(Project(L"B.vbp")), nullptr);
    EXPECT_NE(notes.Find(Project(L"Old.vbp")), nullptr);

    // What a kill leaves in the middle of an append.
    test::WriteBytes(StatePath(), test::ReadBytes(StatePath()) + "1004\t14\t");
    notes = ReadBuildState(StatePath());
    EXPECT_NE(notes.Find(Project(L"B.vbp")), nullptr) << "the whole lines before the cut one are read";
    ASSERT_NE(notes.Find(Project(L"A.vbp")), nullptr);
    EXPECT_EQ(*notes.Find(Project(L"A.vbp")), NoteOf(3));

    ASSERT_TRUE(writer.Note(Project(L"C.vbp"), NoteOf(5)));
    // A line appended to the cut one would garble the file: no notes at all.
    notes = ReadBuildState(StatePath());
    for (const wchar_t* name : {L"Old.vbp", L"A.vbp", L"B.vbp", L"C.vbp"})
        EXPECT_NE(notes.Find(Project(name)), nullptr) << name;
}

TEST_F(BuildStateTest, AGarbledOrUnreadableFileHoldsNoNotes) {
    const std::string header = "\xEF\xBB\xBFLumbrel build-state 1\r\n";
    const std::string path = ToUtf8(Project(L"A.vbp"));
    const struct {
        const char* what;
        std::string bytes;
        bool holdsTheNote;
    } cases[] = {
        {"as we write it", header + "1001\t11\t2001\t" + path + "\r\n", true},
        {"without the byte order mark and with bare line ends", header.substr(3, header.size() - 5) + "\n1001\t11\t2001\t" + path + "\n", true},
        {"empty", "", false},
        {"another first line", "Lumbrel build-state 2\r\n1001\t11\t2001\t" + path + "\r\n", false},
        {"a field missing", header + "1001\t11\t" + path + "\r\n", false},
        {"a field that is not a number", header + "1001\t1x\t2001\t" + path + "\r\n", false},
        {"a number too large", header + "99999999999999999999\t11\t2001\t" + path + "\r\n", false},
        {"a relative path", header + "1001\t11\t2001\tsrc\\A.vbp\r\n", false},
        {"bytes that are not UTF-8", header + "1001\t11\t2001\t" + path + "\xFF\xFE\r\n", false},
        {"binary", std::string("\0\x01\x02\x03", 4), false},
        {"a good line after a bad one", header + "garbage\r\n1001\t11\t2001\t" + path + "\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteBytes(StatePath(), c.bytes);
        const BuildNotes notes = ReadBuildState(StatePath());
        if (c.holdsTheNote) {
            ASSERT_NE(notes.Find(Project(L"A.vbp")), nullptr);
            EXPECT_EQ(*notes.Find(Project(L"A.vbp")), NoteOf(1));
            continue;
        }
        EXPECT_TRUE(notes.Empty());
        // The next write puts a good file in its place.
        ASSERT_TRUE(BuildStateWriter(StatePath()).Note(Project(L"B.vbp"), NoteOf(2)));
        const BuildNotes rewritten = ReadBuildState(StatePath());
        EXPECT_NE(rewritten.Find(Project(L"B.vbp")), nullptr);
        EXPECT_EQ(rewritten.Find(Project(L"A.vbp")), nullptr);
    }

    // Held open by another program that shares it with nobody: no notes, and
    // a note made meanwhile is written with the next one, over nothing lost.
    ASSERT_TRUE(BuildStateWriter(StatePath()).Note(Project(L"C.vbp"), NoteOf(3)));
    BuildStateWriter writer(StatePath());
    {
        const FileHandle held(CreateFileW(StatePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        EXPECT_TRUE(ReadBuildState(StatePath()).Empty());
        EXPECT_FALSE(writer.Note(Project(L"D.vbp"), NoteOf(4)));
    }
    EXPECT_TRUE(writer.Note(Project(L"E.vbp"), NoteOf(5)));
    const BuildNotes notes = ReadBuildState(StatePath());
    for (const wchar_t* name : {L"B.vbp", L"C.vbp", L"D.vbp", L"E.vbp"}) EXPECT_NE(notes.Find(Project(name)), nullptr) << name;

    // A folder where the file should be.
    test::TempTree other;
    other.MakeDir(kBuildStateFileName);
    EXPECT_TRUE(ReadBuildState(other.Path(kBuildStateFileName)).Empty());
    EXPECT_FALSE(BuildStateWriter(other.Path(kBuildStateFileName)).Note(Project(L"A.vbp"), NoteOf(1)));
}

}  // namespace
}  // namespace lumbrel

// A batch's build-state notes on the test services' clock: written at most
// once a second and at the end, and given up for the batch when the lock is
// not taken within its wait.
#include "batch/batch_build_notes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_tree.h"
#include "support/test_services.h"
#include "toolkit/handles.h"

namespace lumbrel {
namespace {

class BatchBuildNotesTest : public testing::Test {
protected:
    std::wstring Project(const std::wstring& name) const {
        const std::wstring path = tree.Path(L"src\\" + name);
        if (!test::FileExists(path)) tree.MakeFile(L"src\\" + name, "Type=Exe\r\n");
        return path;
    }
    bool Noted(const std::wstring& name) const {
        return ReadBuildState(StatePath()).Find(Project(name)) != nullptr;
    }
    std::wstring StatePath() const { return BuildStatePath(tree.Path(L"records")); }

    test::TempTree tree;
    test::TestServices services;
};

TEST_F(BatchBuildNotesTest, WrittenAtMostOnceASecondAndWhatIsLeftAtTheEnd) {
    services.clock = 50000u;
    BatchBuildNotes notes(StatePath(), services);
    EXPECT_FALSE(notes.MsUntilDue().has_value()) << "nothing waits";

    notes.Note(Project(L"A.vbp"), {1, 2, 3});
    notes.WriteIfDue();
    EXPECT_TRUE(Noted(L"A.vbp")) << "the first note waits for nothing";

    *services.clock = 50400;
    notes.Note(Project(L"B.vbp"), {4, 5, 6});
    notes.WriteIfDue();
    EXPECT_FALSE(Noted(L"B.vbp")) << "written 400 ms after the last write";
    EXPECT_EQ(notes.MsUntilDue(), 600u);

    *services.clock = 51000;
    notes.WriteIfDue();
    EXPECT_TRUE(Noted(L"B.vbp"));

    *services.clock = 51100;
    notes.Note(Project(L"C.vbp"), {7, 8, 9});
    notes.WriteIfDue();
    EXPECT_FALSE(Noted(L"C.vbp"));
    notes.Finish();
    EXPECT_TRUE(Noted(L"C.vbp")) << "the end writes whatever the time";
    EXPECT_FALSE(notes.TakeGivenUp());
}

// A lock held by something else (a file of its name open, a folder of its
// name) costs its wait once: the notes are given up for the batch, said once,
// and nothing is tried again, not even once the lock is free.
TEST_F(BatchBuildNotesTest, ALockNotTakenWithinItsWaitGivesTheNotesUpForTheBatch) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder of the lock's name" : "the lock held open");
        const test::TempTree records;
        const std::wstring state = BuildStatePath(records.Path(L""));
        const std::wstring lock = state + L".lock";
        std::optional<FileHandle> held;
        if (folder) {
            ASSERT_TRUE(CreateDirectoryW(lock.c_str(), nullptr));
        } else {
            held.emplace(CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(*held);
        }
        // A second passes at every look at the clock: the wait runs out on it.
        services.clock = 0u;
        services.clockStep = 1000;
        BatchBuildNotes notes(state, services);

        notes.Note(Project(L"A.vbp"), {1, 2, 3});
        notes.WriteIfDue();
        EXPECT_TRUE(notes.TakeGivenUp());
        EXPECT_FALSE(notes.TakeGivenUp()) << "said once";

        held.reset();
        if (folder) RemoveDirectoryW(lock.c_str());
        notes.Note(Project(L"B.vbp"), {4, 5, 6});
        EXPECT_FALSE(notes.MsUntilDue().has_value());
        notes.WriteIfDue();
        notes.Finish();
        EXPECT_FALSE(test::FileExists(state)) << "written after it was given up";
        EXPECT_FALSE(notes.TakeGivenUp());
    }
}

}  // namespace
}  // namespace lumbrel

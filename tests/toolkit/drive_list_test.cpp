// The drive list over the real logical drives, plus drive letters of the
// test's own, in a real combo box whose parent hands its notifications on.
#include "toolkit/drive_list.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "support/routing_parent.h"
#include "support/spare_drive.h"
#include "support/temp_tree.h"

namespace lumbrel {
namespace {

constexpr int kDriveId = 102;

class DriveListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drives.Create(parent.hwnd(), kDriveId, RECT{0, 0, 160, 20}));
        drives.onChange = [this] { changes.push_back(drives.Drive()); };
    }

    // A drive letter of its own for a folder of the tree.
    test::SpareDrive MapSpare(const std::wstring& folder) const {
        tree.MakeDir(folder);
        return test::SpareDrive(tree.Path(folder));
    }

    test::TempTree tree;
    test::RoutingParent parent;
    DriveList drives;
    std::vector<std::wstring> changes;
};

TEST(DriveText, IsTheLowerCaseLetterAColonAndTheVolumeNameInBrackets) {
    EXPECT_EQ(FormatDriveText(L'C', L"System"), L"c: [System]");
    EXPECT_EQ(FormatDriveText(L'd', L"ﾃﾞｰﾀ 2"), L"d: [ﾃﾞｰﾀ 2]");
    EXPECT_EQ(FormatDriveText(L'Z', L""), L"z:");
}

TEST_F(DriveListTest, ListsEveryLogicalDriveInOrderAndOpensOnTheCurrentOne) {
    const DWORD mask = GetLogicalDrives();
    std::wstring expected;
    for (int bit = 0; bit < 26; ++bit) {
        if (mask & (1u << bit)) expected += static_cast<wchar_t>(L'a' + bit);
    }
    std::wstring listed;
    for (const std::wstring& text : drives.Drives()) {
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text[1], L':') << text;
        if (text.size() > 2) {
            EXPECT_TRUE(text.starts_with(text.substr(0, 2) + L" [") && text.ends_with(L"]")) << text;
        }
        listed += text[0];
    }
    EXPECT_EQ(listed, expected);

    std::wstring current(GetCurrentDirectoryW(0, nullptr), L'\0');
    GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    ASSERT_FALSE(drives.Drive().empty());
    EXPECT_EQ(drives.Drive()[0], static_cast<wchar_t>(std::towlower(current[0])));
}

TEST_F(DriveListTest, SetDriveTakesTheFirstTwoCharactersAndRaisesChangeOnlyOnAChange) {
    // Given after the list was read: setting it finds it by reading the drives again.
    const test::SpareDrive spare = MapSpare(L"spare");
    ASSERT_FALSE(spare.name().empty()) << "no spare drive letter";
    const std::wstring start = drives.Drive();
    const std::wstring spareText{spare.lower(), L':'};
    const wchar_t free = test::SpareDriveLetter();
    struct Case {
        std::wstring text;
        bool succeeds;
        std::wstring shown;  // Drive() after, beginning
        bool raises;
    };
    const std::vector<Case> cases = {
        {spare.name(), true, spareText, true},
        {spareText + L" [whatever]", true, spareText, false},
        {start.substr(0, 2) + L"\\Work\\Proj", true, start, true},
        {std::wstring{free, L':'}, false, start, false},
        {L"", false, start, false},
        {L"C", false, start, false},
        {L"1:", false, start, false},
        {std::wstring{start[0]} + L":", true, start, false},
    };
    for (const Case& c : cases) {
        changes.clear();
        EXPECT_EQ(drives.SetDrive(c.text), c.succeeds) << c.text;
        EXPECT_TRUE(drives.Drive().starts_with(c.shown)) << c.text << " shows " << drives.Drive();
        EXPECT_EQ(changes, c.raises ? std::vector<std::wstring>{drives.Drive()} : std::vector<std::wstring>{})
            << c.text;
    }
}

TEST_F(DriveListTest, ADriveThatIsNotReadyIsListedAndCanBeChosen) {
    // Its folder removed after the letter is given: the drive is not ready.
    const test::SpareDrive gone = MapSpare(L"gone");
    RemoveDirectoryW(tree.Path(L"gone").c_str());
    ASSERT_FALSE(gone.name().empty()) << "no spare drive letter";
    EXPECT_TRUE(drives.SetDrive(gone.name()));
    EXPECT_EQ(drives.Drive(), (std::wstring{gone.lower(), L':'}));
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(DriveListTest, TheUsersChoiceRaisesChangeWhenItIsFinal) {
    const test::SpareDrive spare = MapSpare(L"spare");  // so there are at least two drives
    ASSERT_FALSE(spare.name().empty()) << "no spare drive letter";
    ASSERT_TRUE(drives.SetDrive(drives.Drives().front()));
    changes.clear();

    // Keys on the closed list: each move is a choice.
    drives.view().Send(WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], drives.Drives()[1]);
    drives.view().Send(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(changes, (std::vector<std::wstring>{drives.Drives()[1], drives.Drives()[0]}));

    // Moving through the open list raises nothing until it closes.
    changes.clear();
    drives.view().Send(CB_SHOWDROPDOWN, TRUE);
    drives.view().Send(CB_SETCURSEL, 1);
    drives.OnCommand(drives.hwnd(), CBN_SELCHANGE);
    EXPECT_TRUE(changes.empty());
    drives.view().Send(CB_SHOWDROPDOWN, FALSE);
    EXPECT_EQ(changes, std::vector<std::wstring>{drives.Drives()[1]});

    // Closed again on the drive it opened on: no change.
    changes.clear();
    drives.view().Send(CB_SHOWDROPDOWN, TRUE);
    drives.view().Send(CB_SHOWDROPDOWN, FALSE);
    EXPECT_TRUE(changes.empty());
    // Notifications of another control are not the list's.
    EXPECT_FALSE(drives.OnCommand(parent.hwnd(), CBN_CLOSEUP));
}

}  // namespace
}  // namespace lumbrel

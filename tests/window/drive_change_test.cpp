// The drive handler's error path over a drive letter mapped for the test whose
// folder is missing: the drive is listed but not ready.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/spare_drive.h"
#include "window/main_window_fixture.h"

namespace lumbrel {
namespace {

class DriveChangeTest : public test::MainWindowFixture {
protected:
    // Maps a spare drive letter to a folder of the tree; 0 when none could be mapped.
    wchar_t MapDrive(const std::wstring& folder) {
        tree.MakeDir(folder);
        return mapped_.emplace(tree.Path(folder)).letter();
    }
    // The drive stays listed, but its folder is gone: the drive is not ready.
    void MakeNotReady(const std::wstring& folder) { RemoveDirectoryW(tree.Path(folder).c_str()); }
    static std::wstring DriveOf(const std::wstring& path) {
        std::wstring drive = path.substr(0, 2);
        for (auto& c : drive) c = static_cast<wchar_t>(towlower(c));
        return drive;
    }

    // Unmapped before the window and the tree go.
    std::optional<test::SpareDrive> mapped_;
};

TEST_F(DriveChangeTest, DriveNotReadyShowsTheMessageAndReturnsToThePreviousDrive) {
    const wchar_t notReady = MapDrive(L"gone");
    ASSERT_NE(notReady, 0);
    Create();
    MakeNotReady(L"gone");
    const std::wstring shown = window->Dir1.Path();
    ASSERT_TRUE(window->Drive1.SetDrive(std::wstring(1, notReady) + L":")) << "drive not listed";

    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, L"ﾄﾞﾗｲﾌﾞの準備ができていません。");
    EXPECT_EQ(services.messages[0].flags, 48u);
    EXPECT_EQ(services.messages[0].title, std::optional<std::wstring>(L"Lumbrel ﾕｰﾃｨﾘﾃｨ"));
    // Back on the previous drive, in a directory of it: the one that drive's
    // current directory is, which here is the directory shown before.
    EXPECT_EQ(DriveOf(window->Drive1.Drive()), DriveOf(shown));
    EXPECT_EQ(window->Dir1.Path(), shown);
    EXPECT_EQ(Refreshes(), 0);  // the directory never changed
    EXPECT_TRUE(window->Drive1.view().IsEnabled());
}

}  // namespace
}  // namespace lumbrel

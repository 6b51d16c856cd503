// The batch's items in the window's system menu, found by their IDs as
// automation finds them, chosen as the system menu sends them.
#include <gtest/gtest.h>

#include <string>

#include "settings/ini_value.h"
#include "settings/settings_file.h"
#include "window/control_ids.h"
#include "window/main_window_fixture.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

namespace id = control_id;

class BatchMenuTest : public test::MainWindowFixture {
protected:
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};

    HMENU SystemMenu() const { return GetSystemMenu(window->hwnd(), FALSE); }
    std::wstring ItemText(int item) const {
        wchar_t text[128] = {};
        GetMenuStringW(SystemMenu(), static_cast<UINT>(item), text, 128, MF_BYCOMMAND);
        return text;
    }
    bool Checked(int item) const {
        return (GetMenuState(SystemMenu(), static_cast<UINT>(item), MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    // As the system menu sends a choice: WM_SYSCOMMAND with the item's ID.
    void Choose(int item) const { SendMessageW(window->hwnd(), WM_SYSCOMMAND, static_cast<WPARAM>(item), 0); }
};

TEST_F(BatchMenuTest, ErrorTextItemShowsTheSettingTurnsItOnAndOffAndIsSavedAtShutDown) {
    test::WriteIniBytes(settingsFile.path(), "[" + ToAnsi(kBuildSection) + "]\r\niCaptureErrors=1\r\n");
    ASSERT_NO_FATAL_FAILURE(CreateAndLoad());

    EXPECT_EQ(ItemText(id::kMenuOpenBuildLog), L"ﾋﾞﾙﾄﾞﾛｸﾞを開く(&L)");
    EXPECT_EQ(ItemText(id::kMenuCaptureErrors), L"ｴﾗｰ内容を記録する(&E)");
    EXPECT_TRUE(Checked(id::kMenuCaptureErrors)) << "the file's setting";

    Choose(id::kMenuCaptureErrors);
    EXPECT_FALSE(Checked(id::kMenuCaptureErrors));
    EXPECT_EQ(window->ProgramSettings.iCaptureErrors, 0);
    Choose(id::kMenuCaptureErrors);
    EXPECT_TRUE(Checked(id::kMenuCaptureErrors));
    Choose(id::kMenuCaptureErrors);

    window->Unload();
    ProgramSettings saved;
    LoadSettings(saved);
    EXPECT_EQ(saved.iCaptureErrors, 0);
    EXPECT_EQ(ended, 1);
}

TEST_F(BatchMenuTest, WithoutTheKeyTheErrorTextItemIsOff) {
    test::WriteIniBytes(settingsFile.path(), "");
    ASSERT_NO_FATAL_FAILURE(CreateAndLoad());
    EXPECT_FALSE(Checked(id::kMenuCaptureErrors));
    EXPECT_EQ(window->ProgramSettings.iTimeoutSeconds, 0);
}

}  // namespace
}  // namespace lumbrel

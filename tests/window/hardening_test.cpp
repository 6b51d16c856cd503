// frmLumbrel under conditions a plain close and a 96-DPI screen do not show:
// the end of the Windows session, a directory the settings file cannot spell,
// a screen whose DPI does not divide 1440.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "settings/ini_value.h"
#include "settings/settings_file.h"
#include "window/control_ids.h"
#include "window/main_window_fixture.h"

namespace lumbrel {
namespace {

class HardeningTest : public test::MainWindowFixture {
protected:
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
};

TEST_F(HardeningTest, TheSessionsEndSavesTheSettingsAsACloseDoesUnlessItIsCalledOff) {
    test::WriteIniBytes(settingsFile.path(), "");
    CreateAndLoad();
    window->optSearch.Button(2).Send(BM_CLICK);
    window->chkABSPath.view().Send(BM_CLICK);
    EXPECT_EQ(SendMessageW(window->hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
    // Another program called the end off: nothing happens.
    SendMessageW(window->hwnd(), WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(ended, 0);
    ProgramSettings before;
    LoadSettings(before);
    EXPECT_EQ(before.iSearchOption, 0);

    SendMessageW(window->hwnd(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(ended, 1);
    ProgramSettings saved;
    LoadSettings(saved);
    EXPECT_EQ(saved.iSearchOption, 2);
    EXPECT_EQ(saved.iShowAbsolutePath, 1);
}

TEST_F(HardeningTest, ADirectoryTheCodePageCannotSpellIsNotStored) {
    // ü has no form in code page 932 (best fit would make it u); 한 none either.
    for (const std::wstring name : {L"Müller", L"한글"}) {
        SCOPED_TRACE(testing::PrintToString(name));
        tree.MakeDir(L"work\\" + name);
        test::WriteIniBytes(settingsFile.path(), "");
        services.messages.clear();
        CreateAndLoad();
        ASSERT_TRUE(window->Dir1.SetPath(work + L"\\" + name));
        const std::wstring storedBefore = window->ProgramSettings.sInitialDir;
        SendMessageW(window->Command1.hwnd(), BM_CLICK, 0, 0);
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].text, L"ｶﾚﾝﾄﾊﾟｽにINIﾌｧｲﾙで使えない文字があるため登録できません｡");
        EXPECT_EQ(services.messages[0].flags, 48u);
        EXPECT_FALSE(services.messages[0].title.has_value());  // the application title
        EXPECT_EQ(window->ProgramSettings.sInitialDir, storedBefore);
        EXPECT_TRUE(window->optInitialDir.IsSelected(0));
        window.reset();
    }
}

TEST_F(HardeningTest, ReactivatedTheWindowGivesTheFocusBackToTheControlThatHadIt) {
    test::WriteIniBytes(settingsFile.path(), "");
    CreateAndLoad();
    SetActiveWindow(window->hwnd());
    SetFocus(window->cmdSelectAll.hwnd());
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(other);
    SetActiveWindow(other);
    ASSERT_NE(GetFocus(), window->cmdSelectAll.hwnd());
    SetActiveWindow(window->hwnd());
    EXPECT_EQ(GetFocus(), window->cmdSelectAll.hwnd());
    DestroyWindow(other);
}

TEST_F(HardeningTest, At168DpiTheWindowAndItsControlsHaveTheExactSize) {
    // 168 DPI: a pixel is 1440 / 168 = 8.57 twips; the whole number 8 would make everything 7 % larger.
    services.screen = {1280 * 1440 / 168, 1024 * 1440 / 168, 8, 8, 168, 168};
    Create();
    RECT client{};
    GetClientRect(window->hwnd(), &client);
    EXPECT_EQ(client.right, 956);   // 8196 twips: 956.2 pixels
    EXPECT_EQ(client.bottom, 829);  // 7104 twips: 828.8 pixels
    RECT list{};
    GetWindowRect(window->lstMenu.hwnd(), &list);
    MapWindowPoints(nullptr, window->hwnd(), reinterpret_cast<POINT*>(&list), 2);
    EXPECT_EQ(list.left, 328);    // 2808 twips: 327.6
    EXPECT_EQ(list.top, 50);      // 432 twips: 50.4
    EXPECT_EQ(list.right, 930);   // 7968 twips: 929.6
    EXPECT_EQ(list.bottom, 497);  // 4260 twips: 497.0
}

}  // namespace
}  // namespace lumbrel

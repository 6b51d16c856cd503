// The keyboard after operations, through the real Lumbrel.exe driven by posted
// mouse and key messages as a user's input would arrive: the focus at the
// start, after a refresh that disabled the focused Dir1, and after a message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "settings/windows_dir_files.h"
#include "support/temp_tree.h"
#include "window/control_ids.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;
namespace id = control_id;

// The window with the keyboard focus in the program's UI thread.
HWND FocusOf(HWND mainWindow) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(mainWindow, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

void PostMouseClick(HWND control, int x, int y) {
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void PostKey(HWND control, UINT key) {
    PostMessageW(control, WM_KEYDOWN, key, 1);
    PostMessageW(control, WM_KEYUP, key, 0xC0000001);
}

class FocusEndToEndTest : public testing::Test {
protected:
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
    test::TempTree tree;
    test::LumbrelDriver lumbrel;
};

TEST_F(FocusEndToEndTest, TheKeyboardKeepsAControlAtTheStartAfterARefreshAndAfterAMessageBox) {
    tree.MakeFile(L"work\\a.VBP");
    tree.MakeFile(L"work\\sub\\b.VBP");
    test::WriteIniBytes(settingsFile.path(), test::SettingsBytes(0, 0));
    ASSERT_TRUE(lumbrel.Start(tree.Path(L"work")));
    HWND main = lumbrel.FindMainWindow(60s);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == L"2個のVBPﾌｧｲﾙ"; }, 60s));
    HWND dir1 = lumbrel.Control(id::kDir1);
    // The first control of the tab order has the focus from the start.
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return FocusOf(main) == dir1; }, 60s)) << FocusOf(main);

    // A click on the current directory's row, Down to its subdirectory, Enter
    // to open it: the refresh disables Dir1 while it searches.
    const LRESULT row = SendMessageW(dir1, LB_GETCURSEL, 0, 0);
    const LRESULT top = SendMessageW(dir1, LB_GETTOPINDEX, 0, 0);
    const int height = static_cast<int>(SendMessageW(dir1, LB_GETITEMHEIGHT, 0, 0));
    PostMouseClick(dir1, 30, static_cast<int>(row - top) * height + height / 2);
    PostKey(dir1, VK_DOWN);
    PostKey(dir1, VK_RETURN);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == L"1個のVBPﾌｧｲﾙ"; }, 60s))
        << lumbrel.StatusText();
    EXPECT_TRUE(lumbrel.WaitUntil([&] { return FocusOf(main) == dir1; }, 60s)) << FocusOf(main);
    // And Tab goes on from there.
    PostKey(dir1, VK_TAB);
    EXPECT_TRUE(lumbrel.WaitUntil([&] { return FocusOf(main) == lumbrel.Control(id::kLstMenu); }, 60s))
        << FocusOf(main);

    // Command1 clicked with the mouse, its message box answered: the focus is
    // back on Command1, not on the window itself.
    HWND command1 = lumbrel.Control(id::kCommand1);
    PostMouseClick(command1, 5, 5);
    HWND box = lumbrel.FindMessageBox(60s);
    ASSERT_NE(box, nullptr);
    test::LumbrelDriver::PressOk(box);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return !IsWindow(box); }, 60s));
    EXPECT_TRUE(lumbrel.WaitUntil([&] { return FocusOf(main) == command1; }, 60s)) << FocusOf(main);

    lumbrel.Close();
    DWORD exitCode = 1;
    EXPECT_TRUE(lumbrel.WaitForExit(20s, exitCode));
}

}  // namespace
}  // namespace lumbrel

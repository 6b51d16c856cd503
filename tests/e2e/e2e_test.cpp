// The real Lumbrel.exe in a prepared tree with a prepared settings file: what a
// user sees after the start, the scope and the display mode changed, Command1
// with its message box, the close, and the settings file afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "settings/ini_value.h"
#include "settings/program_settings.h"
#include "settings/windows_dir_files.h"
#include "support/temp_tree.h"
#include "window/control_ids.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;
namespace id = control_id;

class EndToEndTest : public testing::Test {
protected:
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
    test::TempTree tree;
    test::LumbrelDriver lumbrel;
};

TEST_F(EndToEndTest, StartChangeScopeAndDisplayStoreTheDirectoryCloseAndFindTheSettingsSaved) {
    tree.MakeFile(L"work\\a.VBP");
    tree.MakeFile(L"work\\sub\\b.VBP");
    tree.MakeFile(L"work\\sub\\deep\\c.VBP");
    test::WriteIniBytes(settingsFile.path(), test::SettingsBytes(0, 0));
    ASSERT_TRUE(lumbrel.Start(tree.Path(L"work"))) << "cannot start the program";
    ASSERT_NE(lumbrel.FindMainWindow(60s), nullptr);

    const std::wstring three = L"3個のVBPﾌｧｲﾙ";
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == three; }, 60s))
        << "status never showed the count";
    EXPECT_EQ(lumbrel.ListEntries(),
              (std::vector<std::wstring>{L"a.VBP", L"sub\\b.VBP", L"sub\\deep\\c.VBP"}));
    EXPECT_TRUE(lumbrel.IsChecked(id::kOptInitialDir0));
    EXPECT_FALSE(lumbrel.IsChecked(id::kOptInitialDir1));
    EXPECT_TRUE(lumbrel.IsChecked(id::kOptSearch0));
    EXPECT_FALSE(lumbrel.IsChecked(id::kChkABSPath));
    // No builder anywhere: both build buttons off, and cmdStop off as always at rest.
    EXPECT_FALSE(lumbrel.IsEnabled(id::kCmdExec32));
    EXPECT_FALSE(lumbrel.IsEnabled(id::kCmdExec16));
    EXPECT_FALSE(lumbrel.IsEnabled(id::kCmdStop));
    EXPECT_TRUE(lumbrel.IsEnabled(id::kCommand1));
    EXPECT_TRUE(lumbrel.IsEnabled(id::kCmdEnd));

    lumbrel.Click(id::kOptSearch1);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == L"2個のVBPﾌｧｲﾙ"; }, 60s));
    EXPECT_EQ(lumbrel.ListEntries(), (std::vector<std::wstring>{L"a.VBP", L"sub\\b.VBP"}));
    EXPECT_TRUE(lumbrel.IsChecked(id::kOptSearch1));
    EXPECT_FALSE(lumbrel.IsChecked(id::kOptSearch0));

    lumbrel.Click(id::kChkABSPath);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.IsChecked(id::kChkABSPath); }, 60s));
    const std::vector<std::wstring> entries = lumbrel.ListEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].ends_with(L"\\work\\a.VBP")) << entries[0];
    EXPECT_TRUE(entries[1].ends_with(L"\\work\\sub\\b.VBP")) << entries[1];
    const std::wstring shown = entries[0].substr(0, entries[0].size() - std::wstring(L"\\a.VBP").size());

    lumbrel.Click(id::kCommand1);
    HWND box = lumbrel.FindMessageBox(60s);
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(lumbrel.MessageBoxText(box), L"ｶﾚﾝﾄﾊﾟｽをINIﾌｧｲﾙに登録しました｡");
    wchar_t title[64] = {};
    GetWindowTextW(box, title, 64);
    EXPECT_STREQ(title, L"Lumbrel");
    test::LumbrelDriver::PressOk(box);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return !IsWindow(box); }, 60s));
    EXPECT_TRUE(lumbrel.IsChecked(id::kOptInitialDir1));

    lumbrel.Close();
    DWORD exitCode = 1;
    ASSERT_TRUE(lumbrel.WaitForExit(20s, exitCode)) << "still running after the close";
    EXPECT_EQ(exitCode, 0u);
    const ProgramSettings saved = test::SavedSettings();
    EXPECT_EQ(saved.sInitialDir, shown);
    EXPECT_EQ(saved.iEnableInitialDir, 1);
    EXPECT_EQ(saved.iSearchOption, 1);
    EXPECT_EQ(saved.iShowAbsolutePath, 1);
}

TEST_F(EndToEndTest, ClosingWhileASearchRunsSavesTheSettingsAndEndsAtOnce) {
    // Deep and wide enough that the search is still walking when the close comes.
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j)
            tree.MakeDir(L"big\\d" + std::to_wstring(i) + L"\\e" + std::to_wstring(j) + L"\\f");
    }
    tree.MakeFile(L"big\\top.VBP");
    test::WriteIniBytes(settingsFile.path(), test::SettingsBytes(0, 0));
    ASSERT_TRUE(lumbrel.Start(tree.Path(L"big")));
    ASSERT_NE(lumbrel.FindMainWindow(60s), nullptr);
    // The progress text, shown while the subdirectories are searched.
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText().ends_with(L"の検索中..."); }, 60s))
        << lumbrel.StatusText();
    // chkABSPath stays usable during the search; the close comes right after it.
    lumbrel.Click(id::kChkABSPath);
    lumbrel.Close();
    DWORD exitCode = 1;
    ASSERT_TRUE(lumbrel.WaitForExit(20s, exitCode));
    EXPECT_EQ(exitCode, 0u);
    const ProgramSettings saved = test::SavedSettings();
    EXPECT_EQ(saved.iShowAbsolutePath, 1);
    EXPECT_EQ(saved.iSearchOption, 0);
    EXPECT_EQ(saved.iEnableInitialDir, 0);
}

TEST_F(EndToEndTest, AVbNetProjectBesideAVb6OneIsNotListed) {
    // A tree that mixes VB6 with VB.NET: a "*.VBP" pattern matches CSLog.vbproj
    // through its short alias.
    for (const wchar_t* file : {L"mixed\\CSLog.vbp", L"mixed\\CSLog.vbproj", L"mixed\\net\\Tools.vbproj",
                                L"mixed\\net\\Tools.vbp"}) {
        tree.MakeFile(file);
    }
    test::WriteIniBytes(settingsFile.path(), test::SettingsBytes(0, 0));
    ASSERT_TRUE(lumbrel.Start(tree.Path(L"mixed")));
    ASSERT_NE(lumbrel.FindMainWindow(60s), nullptr);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText().ends_with(L"個のVBPﾌｧｲﾙ"); }, 60s))
        << lumbrel.StatusText();
    EXPECT_EQ(lumbrel.StatusText(), L"2個のVBPﾌｧｲﾙ");
    EXPECT_EQ(lumbrel.ListEntries(), (std::vector<std::wstring>{L"CSLog.vbp", L"net\\Tools.vbp"}));
    lumbrel.Close();
    DWORD exitCode = 1;
    EXPECT_TRUE(lumbrel.WaitForExit(20s, exitCode));
}

}  // namespace
}  // namespace lumbrel

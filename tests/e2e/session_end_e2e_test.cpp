// The end of the Windows session (a log-off or a shut-down) with the real
// Lumbrel.exe: Wine's "wineboot --end-session" sends the end-session messages
// and ends the programs, and the settings must be saved as on a close.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "settings/windows_dir_files.h"
#include "support/temp_tree.h"
#include "toolkit/handles.h"
#include "window/control_ids.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;
namespace id = control_id;

// Runs "wineboot --end-session" to its end; false when it could not be run.
bool EndTheSession() {
    std::wstring commandLine = L"wineboot.exe --end-session";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    KernelHandle owned(process.hProcess);
    return WaitForSingleObject(owned.get(), 60000) == WAIT_OBJECT_0;
}

class SessionEndTest : public testing::Test {
protected:
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
    test::TempTree tree;
    test::LumbrelDriver lumbrel;
};

TEST_F(SessionEndTest, TheScopeAndTheStoredDirectoryAreSavedAsOnAClose) {
    tree.MakeFile(L"work\\a.VBP");
    tree.MakeFile(L"work\\sub\\b.VBP");
    test::WriteIniBytes(settingsFile.path(), test::SettingsBytes(0, 0));
    ASSERT_TRUE(lumbrel.Start(tree.Path(L"work")));
    ASSERT_NE(lumbrel.FindMainWindow(60s), nullptr);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == L"2個のVBPﾌｧｲﾙ"; }, 60s));

    lumbrel.Click(id::kOptSearch2);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == L"1個のVBPﾌｧｲﾙ"; }, 60s));
    lumbrel.Click(id::kCommand1);
    HWND box = lumbrel.FindMessageBox(60s);
    ASSERT_NE(box, nullptr);
    test::LumbrelDriver::PressOk(box);
    ASSERT_TRUE(lumbrel.WaitUntil([&] { return !IsWindow(box); }, 60s));
    ASSERT_TRUE(lumbrel.IsChecked(id::kOptInitialDir1));

    ASSERT_TRUE(EndTheSession()) << "wineboot --end-session did not run";
    DWORD exitCode = 1;
    ASSERT_TRUE(lumbrel.WaitForExit(20s, exitCode)) << "still running after the session's end";
    const ProgramSettings saved = test::SavedSettings();
    EXPECT_EQ(saved.iSearchOption, 2);
    EXPECT_EQ(saved.iEnableInitialDir, 1);
    std::wstring work = tree.Path(L"work");
    std::wstring longForm(1024, L'\0');
    longForm.resize(GetLongPathNameW(work.c_str(), longForm.data(), 1024));
    EXPECT_TRUE(saved.sInitialDir == work || saved.sInitialDir == longForm) << saved.sInitialDir;
}

}  // namespace
}  // namespace lumbrel

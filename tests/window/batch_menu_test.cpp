// The batch's items in the window's system menu, found by their IDs as
// automation finds them, chosen as the system menu sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_record.h"

#include "settings/ini_value.h"
#include "settings/settings_file.h"
#include "window/control_ids.h"
#include "window/main_window_fixture.h"
#include "support/temp_tree.h"
#include "support/wait_until.h"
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
    bool Grayed(int item) const {
        return (GetMenuState(SystemMenu(), static_cast<UINT>(item), MF_BYCOMMAND) & MF_GRAYED) != 0;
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
    EXPECT_EQ(ItemText(id::kMenuOpenTimeline), L"ﾋﾞﾙﾄﾞの経過を開く(&T)");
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

BOOL CALLBACK FindNotepadWithARecord(HWND window, LPARAM out) {
    wchar_t className[32] = {}, title[512] = {};
    GetClassNameW(window, className, 32);
    GetWindowTextW(window, title, 512);
    const std::wstring text = title;
    if (std::wstring(className) != L"Notepad" || text.find(L"batch-") == std::wstring::npos ||
        text.find(L".log") == std::wstring::npos)
        return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// Notepad's window showing a batch record, if one is open.
HWND NotepadWithARecord() {
    HWND found = nullptr;
    EnumWindows(FindNotepadWithARecord, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Where no program is associated with ".log" files (as in a fresh Wine
// prefix, where this runs), the latest record opens in Notepad, without a word.
TEST_F(BatchMenuTest, OpenBuildLogOpensTheLatestRecordInNotepadWhereNoProgramIsAssociated) {
    HKEY association = nullptr;
    ASSERT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, L".log", 0, KEY_READ, &association), ERROR_SUCCESS)
        << "a program is associated with .log here: the fallback cannot be seen";
    const std::wstring folder = BatchRecordFolder();
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring record = folder + L"\\batch-29991231-235959.log";
    test::WriteBytes(record, "\xEF\xBB\xBF" "a record\r\n");
    test::WriteIniBytes(settingsFile.path(), "");
    ASSERT_NO_FATAL_FAILURE(CreateAndLoad());

    Choose(id::kMenuOpenBuildLog);

    HWND notepad = nullptr;
    EXPECT_TRUE(test::WaitUntil([&] { return (notepad = NotepadWithARecord()) != nullptr; }))
        << "no Notepad showing a record";
    EXPECT_TRUE(services.messages.empty());
    if (notepad) {
        DWORD processId = 0;
        GetWindowThreadProcessId(notepad, &processId);
        KernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
        if (process) {
            TerminateProcess(process.get(), 0);
            WaitForSingleObject(process.get(), 60000);
        }
    }
    DeleteFileW(record.c_str());
}

TEST_F(BatchMenuTest, WithoutTheKeyTheErrorTextItemIsOff) {
    test::WriteIniBytes(settingsFile.path(), "");
    ASSERT_NO_FATAL_FAILURE(CreateAndLoad());
    EXPECT_FALSE(Checked(id::kMenuCaptureErrors));
    EXPECT_EQ(window->ProgramSettings.iTimeoutSeconds, 0);
}

// The submenu of builders at once and the counts its items stand for, in menu order.
struct CountsMenu {
    std::wstring caption;
    std::vector<int> counts;
    int checked = 0;
};

CountsMenu ParallelBuildsMenu(HMENU systemMenu) {
    CountsMenu found;
    for (int position = 0; position < GetMenuItemCount(systemMenu); ++position) {
        const HMENU sub = GetSubMenu(systemMenu, position);
        if (!sub) continue;
        wchar_t text[128] = {};
        GetMenuStringW(systemMenu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
        found.caption = text;
        for (int item = 0; item < GetMenuItemCount(sub); ++item) {
            const int id = static_cast<int>(GetMenuItemID(sub, item));
            const int count = (id - id::kMenuParallelBuilds) / 16;
            EXPECT_EQ(id, id::MenuParallelBuilds(count));
            found.counts.push_back(count);
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_STATE;
            GetMenuItemInfoW(sub, static_cast<UINT>(item), TRUE, &info);
            if (info.fState & MFS_CHECKED) {
                EXPECT_TRUE(info.fType & MFT_RADIOCHECK);
                EXPECT_EQ(found.checked, 0) << "one radio item checked";
                found.checked = count;
            }
        }
    }
    return found;
}

TEST_F(BatchMenuTest, PlanItemsShowTheSettingsChangeThemAndAreSavedAtShutDown) {
    test::WriteIniBytes(settingsFile.path(),
                        "[" + ToAnsi(kBuildSection) + "]\r\niBuildOrder=1\r\niParallelBuilds=3\r\n");
    ASSERT_NO_FATAL_FAILURE(CreateAndLoad());

    EXPECT_EQ(ItemText(id::kMenuBuildOrder), L"依存関係の順にﾋﾞﾙﾄﾞする(&D)");
    EXPECT_EQ(ItemText(id::kMenuSkipUpToDate), L"最新のﾌﾟﾛｼﾞｪｸﾄはﾋﾞﾙﾄﾞしない(&U)");
    EXPECT_EQ(ItemText(id::kMenuCheckReferences), L"参照を出力と照合する(&R)");
    EXPECT_TRUE(Checked(id::kMenuBuildOrder));
    EXPECT_FALSE(Checked(id::kMenuSkipUpToDate));
    EXPECT_TRUE(Checked(id::kMenuCheckReferences)) << "on without the key";
    EXPECT_FALSE(Grayed(id::kMenuCheckReferences));
    CountsMenu counts = ParallelBuildsMenu(SystemMenu());
    EXPECT_EQ(counts.caption, L"同時にﾋﾞﾙﾄﾞする数(&P)");
    EXPECT_EQ(counts.counts, (std::vector<int>{1, 2, 3, 4, 8})) << "the file's count among the offered ones";
    EXPECT_EQ(counts.checked, 3);

    Choose(id::kMenuCheckReferences);
    EXPECT_FALSE(Checked(id::kMenuCheckReferences));
    // The references are checked wherever the project files are read; greyed
    // only where the batch reads none (the list's order, one builder, no up-to-date rule).
    Choose(id::kMenuBuildOrder);
    EXPECT_FALSE(Grayed(id::kMenuCheckReferences)) << "the list's order with 3 builders";
    Choose(id::MenuParallelBuilds(1));
    EXPECT_TRUE(Grayed(id::kMenuCheckReferences)) << "no project file read";
    Choose(id::kMenuSkipUpToDate);
    EXPECT_FALSE(Grayed(id::kMenuCheckReferences)) << "the up-to-date rule";
    Choose(id::MenuParallelBuilds(8));
    EXPECT_FALSE(Checked(id::kMenuBuildOrder));
    EXPECT_TRUE(Checked(id::kMenuSkipUpToDate));
    EXPECT_EQ(ParallelBuildsMenu(SystemMenu()).checked, 8);
    EXPECT_EQ(window->ProgramSettings.iParallelBuilds, 8);

    window->Unload();
    ProgramSettings saved;
    LoadSettings(saved);
    EXPECT_EQ(saved.iBuildOrder, 0);
    EXPECT_EQ(saved.iSkipUpToDate, 1);
    EXPECT_EQ(saved.iParallelBuilds, 8);
    EXPECT_EQ(saved.iCheckReferences, 0);
}

// Off without the key (a person at the window may answer a box); the file's
// setting shown, switched by the item, and saved at shut-down.
TEST_F(BatchMenuTest, TheDialogItemIsOffByDefaultShowsTheSettingAndIsSavedAtShutDown) {
    test::WriteIniBytes(settingsFile.path(), "");
    ASSERT_NO_FATAL_FAILURE(CreateAndLoad());
    EXPECT_EQ(ItemText(id::kMenuEndOnDialog), L"ﾀﾞｲｱﾛｸﾞで止まったﾋﾞﾙﾄﾞを終了する(&B)");
    EXPECT_FALSE(Checked(id::kMenuEndOnDialog));
    Choose(id::kMenuEndOnDialog);
    EXPECT_TRUE(Checked(id::kMenuEndOnDialog));
    EXPECT_EQ(window->ProgramSettings.iEndOnDialog, 1);
    window->Unload();
    ProgramSettings saved;
    LoadSettings(saved);
    EXPECT_EQ(saved.iEndOnDialog, 1);
    window.reset();

    test::WriteIniBytes(settingsFile.path(), "[" + ToAnsi(kBuildSection) + "]\r\niEndOnDialog=1\r\n");
    ASSERT_NO_FATAL_FAILURE(CreateAndLoad());
    EXPECT_TRUE(Checked(id::kMenuEndOnDialog)) << "the file's setting";
    Choose(id::kMenuEndOnDialog);
    EXPECT_FALSE(Checked(id::kMenuEndOnDialog));
    window->Unload();
    LoadSettings(saved);
    EXPECT_EQ(saved.iEndOnDialog, 0);
}

TEST_F(BatchMenuTest, WithoutThePlanKeysTheOrderAndTheRuleAreOffAndOneBuilderRuns) {
    // A count out of range counts as one, and is not offered.
    for (const std::string& file : {std::string(), "[" + ToAnsi(kBuildSection) + "]\r\niParallelBuilds=40\r\n"}) {
        test::WriteIniBytes(settingsFile.path(), file);
        ASSERT_NO_FATAL_FAILURE(CreateAndLoad());
        EXPECT_FALSE(Checked(id::kMenuBuildOrder));
        EXPECT_FALSE(Checked(id::kMenuSkipUpToDate));
        const CountsMenu counts = ParallelBuildsMenu(SystemMenu());
        EXPECT_EQ(counts.counts, (std::vector<int>{1, 2, 4, 8}));
        EXPECT_EQ(counts.checked, 1);
        window.reset();
    }
}

}  // namespace
}  // namespace lumbrel

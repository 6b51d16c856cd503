// frmLumbrel, the program's one window: its controls as laid out, the state the
// subsystems share for the program's lifetime, the start-up (load), the
// shut-down (unload) and the handlers of the controls' events.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window/batch_build.h"
#include "catalogue/project_catalogue.h"
#include "settings/program_settings.h"
#include "toolkit/check_box.h"
#include "toolkit/command_button.h"
#include "toolkit/directory_list.h"
#include "toolkit/disable_locks.h"
#include "toolkit/drive_list.h"
#include "toolkit/frame.h"
#include "toolkit/handles.h"
#include "toolkit/label.h"
#include "toolkit/list_box.h"
#include "toolkit/option_group.h"
#include "toolkit/services.h"
#include "toolkit/status_bar.h"
#include "toolkit/status_line.h"
#include "toolkit/taskbar.h"
#include "window/control_ids.h"
#include "window/control_slot.h"
#include "window/layout.h"

namespace lumbrel {

inline constexpr wchar_t kMainWindowClass[] = L"frmLumbrel";
inline constexpr wchar_t kMainWindowCaption[] = L"Lumbrel ﾕｰﾃｨﾘﾃｨ";
inline constexpr wchar_t kStartDirectoryStoredMessage[] = L"ｶﾚﾝﾄﾊﾟｽをINIﾌｧｲﾙに登録しました｡";
inline constexpr wchar_t kStartDirectoryNotStorableMessage[] =
    L"ｶﾚﾝﾄﾊﾟｽにINIﾌｧｲﾙで使えない文字があるため登録できません｡";
inline constexpr wchar_t kDriveNotReadyMessage[] = L"ﾄﾞﾗｲﾌﾞの準備ができていません。";
// The status bar's second panel: a batch's running, done and total counts.
inline constexpr wchar_t kProgressPanelKey[] = L"Progress";
// Wide enough for "実行中 16  完了 32767/32767" in the bar's font.
inline constexpr long kProgressPanelTwips = 2700;

class MainWindow {
public:
    explicit MainWindow(Services& services);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window, still hidden, with every control of the layout.
    bool Create(HINSTANCE instance);

    // The load event: settings, builders, centring, showing the window
    // (with showCommand), the stored options and the first fill of the list
    // (left out when the stored start directory is shown), the stored start
    // directory, and last WindowReady.
    void Load(int showCommand = SW_SHOWNORMAL);

    // The unload event, from cmdEnd and the title bar's close command alike:
    // the options into the settings, the settings file written, then
    // endProgram, which ends the program at once.
    void Unload();

    HWND hwnd() const noexcept { return hwnd_; }

    // Run last by the shut-down. ExitProcess by default, so that nothing that
    // was waiting in a yield (a search, a build) resumes; tests record it instead.
    std::function<void()> endProgram;

    // --- state shared for the program's lifetime ---
    lumbrel::ProgramSettings ProgramSettings;
    std::wstring VB32Exe;
    std::wstring VB16Exe;
    bool WindowReady = false;

    // --- the controls, by their names in the layout ---
    DirectoryList Dir1;
    ListBox lstMenu;
    DriveList Drive1;
    Frame Frame3;
    OptionGroup optInitialDir;
    CommandButton Command1;
    Frame fraSearchOption;
    OptionGroup optSearch;
    Frame Frame1;
    CheckBox chkABSPath;
    CommandButton cmdSelectAll;
    CommandButton cmdReleaseAll;
    Frame Frame2;
    CommandButton cmdExec32;
    CommandButton cmdExec16;
    CommandButton cmdStop;
    CommandButton cmdEnd;
    Label lblDir1;
    Label Label2;
    Label lblDrive1;
    lumbrel::StatusBar StatusBar;

private:
    // Each row of the layout meets its control here, by its ID: the one table
    // that binds the layout to the members above. An option array takes each
    // of its buttons' rows in turn.
    const std::vector<ControlSlot> controlSlots_{
        Slot(control_id::kDir1, Dir1),
        Slot(control_id::kLstMenu, lstMenu),
        Slot(control_id::kDrive1, Drive1),
        Slot(control_id::kFrame3, Frame3),
        Slot(control_id::kOptInitialDir0, optInitialDir),
        Slot(control_id::kOptInitialDir1, optInitialDir),
        Slot(control_id::kCommand1, Command1),
        Slot(control_id::kFraSearchOption, fraSearchOption),
        Slot(control_id::kOptSearch0, optSearch),
        Slot(control_id::kOptSearch1, optSearch),
        Slot(control_id::kOptSearch2, optSearch),
        Slot(control_id::kFrame1, Frame1),
        Slot(control_id::kChkABSPath, chkABSPath),
        Slot(control_id::kCmdSelectAll, cmdSelectAll),
        Slot(control_id::kCmdReleaseAll, cmdReleaseAll),
        Slot(control_id::kFrame2, Frame2),
        Slot(control_id::kCmdExec32, cmdExec32),
        Slot(control_id::kCmdExec16, cmdExec16),
        Slot(control_id::kCmdStop, cmdStop),
        Slot(control_id::kCmdEnd, cmdEnd),
        Slot(control_id::kLblDir1, lblDir1),
        Slot(control_id::kLabel2, Label2),
        Slot(control_id::kLblDrive1, lblDrive1),
        Slot(control_id::kStatusBar, StatusBar),
    };

public:
    StatusLine status;
    DisableLocks locks;
    ProjectCatalogue& catalogue() { return *catalogue_; }
    BatchBuild& batch() { return *batch_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    bool CreateControls();
    HFONT FontFor(ControlFont font) const noexcept;
    void ConnectHandlers();
    void ConnectBatch();
    // What the next batch runs with, from the state the start-up and the user left.
    BatchSetup CurrentBatchSetup() const;
    // The batch's items in the system menu, their check from the settings.
    void AddBatchMenuItems();
    // Their checks: the error text and the end of a build that stands on a box.
    void ShowBatchSettings();
    // A command of the system menu that is the batch's; false for the system's own.
    bool OnBatchMenuCommand(UINT command);
    // The build plan's items: the order, the up-to-date rule, the builders at once.
    void AddPlanMenuItems(HMENU systemMenu);
    void ShowPlanSettings();
    bool OnPlanMenuCommand(UINT command);
    void MoveFocus(WPARAM wParam, LPARAM lParam);
    void OnActivate(WPARAM wParam);

    // start-up
    void CentreOnScreen();
    // Whether the stored start directory will be shown: enabled, and the
    // directory shown already or one that can be.
    bool StartDirectoryApplies() const;
    void ApplyStartDirectory();
    // The list filled for Dir1's directory, by every handler that fills it.
    void RefreshList();

    // handlers
    void OnDrive1Change();
    void OnCommand1Click();

    Services& services_;
    HWND hwnd_ = nullptr;
    FontHandle gothic9_;
    FontHandle pGothic9_;
    FontHandle pGothic7_8_;
    std::unique_ptr<ProjectCatalogue> catalogue_;
    std::unique_ptr<BatchBuild> batch_;
    SystemTaskbar taskbar_;
    int driveChangeDepth_ = 0;
    // How often the list has been filled; the start-up asks whether moving to
    // the start directory filled it.
    int listFills_ = 0;
    // The scope's event leaves the list alone (while the start-up sets it).
    bool holdScopeFill_ = false;
    // The submenu of builders at once; the system menu owns it.
    HMENU parallelBuildsMenu_ = nullptr;
    // The control that had the focus when the window was last deactivated (a
    // message box, another program); the first of the tab order at the start.
    HWND lastFocus_ = nullptr;
};

}  // namespace lumbrel

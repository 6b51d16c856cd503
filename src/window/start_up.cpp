// The load event of frmLumbrel: the start-up's nine steps, in order. Setting a
// control's value raises its event at once, nested inside the step.
#include "settings/builder_location.h"
#include "settings/relocate_settings.h"
#include "settings/settings_file.h"
#include "window/centring.h"
#include "window/main_window.h"
#include "window/start_directory.h"

namespace lumbrel {

void MainWindow::Load(int showCommand) {
    RelocateSettingsFile(services_);
    LoadSettings(ProgramSettings);
    ShowBatchSettings();
    ShowPlanSettings();

    const BuilderLocations builders = LocateBuilders(ProgramSettings, services_);
    VB32Exe = builders.VB32Exe;
    VB16Exe = builders.VB16Exe;
    // Disabled for good: the batch's own enabling restores what it found, so a
    // button switched off here stays off.
    if (!builders.found32) cmdExec32.view().Enable(false);
    if (!builders.found16) cmdExec16.view().Enable(false);

    CentreOnScreen();
    ShowWindow(hwnd_, showCommand);

    optInitialDir.SetValue(InitialDirIndex(ProgramSettings));
    chkABSPath.SetValue(ShowsAbsolutePaths(ProgramSettings));  // ApplyDisplayMode waits for WindowReady
    // Fills the list for the current directory, unless the start directory
    // is shown next: that list would be thrown away unseen, after a search of
    // the whole folder the program was started from (Wine's Z:\, a drive's root).
    const bool startDirectory = StartDirectoryApplies();
    holdScopeFill_ = startDirectory;
    optSearch.SetValue(SearchScopeIndex(ProgramSettings, optSearch.Count()));
    holdScopeFill_ = false;

    const int fills = listFills_;
    ApplyStartDirectory();
    // Dir1 took the start directory without a change (the same directory in
    // other letters), or it went before Dir1 could move: the list still needs
    // its one fill.
    if (startDirectory && listFills_ == fills) RefreshList();
    WindowReady = true;
}

bool MainWindow::StartDirectoryApplies() const {
    const std::wstring& start = ProgramSettings.sInitialDir;
    if (InitialDirIndex(ProgramSettings) == 0 || start.empty()) return false;
    return Dir1.Path() == start || IsShowableDirectory(start);
}

void MainWindow::CentreOnScreen() {
    const ScreenMeasures screen = services_.Screen();
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    const double widthTwips = static_cast<double>(outer.right - outer.left) * 1440.0 / screen.DpiX();
    const double heightTwips = static_cast<double>(outer.bottom - outer.top) * 1440.0 / screen.DpiY();
    const long left = CentredEdge(static_cast<double>(screen.widthTwips), widthTwips);
    const long top = CentredEdge(static_cast<double>(screen.heightTwips), heightTwips);
    // Twips to pixels toward zero on both sides of the screen's origin, so a
    // window larger than the screen overhangs both edges alike.
    SetWindowPos(hwnd_, nullptr, static_cast<int>(static_cast<long long>(left) * screen.DpiX() / 1440),
                 static_cast<int>(static_cast<long long>(top) * screen.DpiY() / 1440), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::ApplyStartDirectory() {
    const std::wstring& start = ProgramSettings.sInitialDir;
    if (InitialDirIndex(ProgramSettings) == 0 || start.empty()) return;
    if (Dir1.Path() == start) return;  // as texts, case included; filled by the start-up
    // A start directory that cannot be shown leaves the window on the directory
    // where it started, without a message: it is checked before Drive1 moves,
    // since the drive handler would report a drive that is not ready.
    if (!IsShowableDirectory(start)) return;
    const std::wstring startedAt = Dir1.Path();
    if (Drive1.SetDrive(start.substr(0, 2)) && Dir1.SetPath(start)) return;
    // Gone between the check and the move: back to where the start-up began.
    Drive1.SetDrive(startedAt.substr(0, 2));
    Dir1.SetPath(startedAt);
}

}  // namespace lumbrel

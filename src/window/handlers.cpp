// The handlers of the controls' events, wired once when the window is made.
#include "catalogue/bulk_selection.h"
#include "toolkit/encoding.h"
#include "window/main_window.h"

namespace lumbrel {

void MainWindow::ConnectHandlers() {
    Dir1.onChange = [this] { RefreshList(); };
    Drive1.onChange = [this] { OnDrive1Change(); };
    // The search reads the selected button itself; the index is not needed.
    optSearch.onClick = [this](int) {
        if (!holdScopeFill_) RefreshList();
    };
    chkABSPath.onClick = [this] { catalogue_->ApplyDisplayMode(); };
    cmdSelectAll.onClick = [this] { SetAllSelected(lstMenu, true); };
    cmdReleaseAll.onClick = [this] { SetAllSelected(lstMenu, false); };
    Command1.onClick = [this] { OnCommand1Click(); };
    cmdEnd.onClick = [this] { Unload(); };
    ConnectBatch();
}

void MainWindow::RefreshList() {
    ++listFills_;
    catalogue_->RefreshProjectList();
}

void MainWindow::OnCommand1Click() {
    // The file holds the path in the ANSI code page: a directory it cannot
    // spell exactly would come back as another directory, or none.
    if (!ToAnsiExactly(Dir1.Path())) {
        services_.ShowMessage(kStartDirectoryNotStorableMessage, kMbExclamation);
        return;
    }
    // Only the record changes here; the shut-down writes it to the file.
    ProgramSettings.sInitialDir = Dir1.Path();
    optInitialDir.SetValue(1);
    services_.ShowMessage(kStartDirectoryStoredMessage, kMbInformation);
}

void MainWindow::OnDrive1Change() {
    // Setting the drive back raises this handler again, nested; that run finds
    // Dir1 unchanged and moves it to the restored drive. The depth bound keeps
    // drives that fail in turn from nesting without end.
    if (driveChangeDepth_ > 2) return;
    ++driveChangeDepth_;
    const std::wstring shown = Dir1.Path();
    if (!Dir1.SetPath(Drive1.Drive())) {
        // When setting the drive back fails too (the drive has gone), the
        // message is shown once more at most, and Dir1 stays where it is.
        for (int attempt = 0; attempt < 2; ++attempt) {
            services_.ShowMessage(kDriveNotReadyMessage, kMbExclamation, Window(hwnd_).Text());
            if (Drive1.SetDrive(shown.substr(0, 2))) break;
        }
    }
    --driveChangeDepth_;
}

}  // namespace lumbrel

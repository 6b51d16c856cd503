// The build buttons, the stop button and the batch's items of the system menu,
// wired to the batch build.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "batch/batch_record.h"
#include "window/main_window.h"

namespace lumbrel {

namespace {

constexpr wchar_t kOpenBuildLogItem[] = L"ﾋﾞﾙﾄﾞﾛｸﾞを開く(&L)";
constexpr wchar_t kCaptureErrorsItem[] = L"ｴﾗｰ内容を記録する(&E)";

}  // namespace

void MainWindow::ConnectBatch() {
    batch_ = std::make_unique<BatchBuild>(
        BatchControls{lstMenu, Drive1.view(), Dir1.view(), cmdSelectAll.view(), cmdReleaseAll.view(),
                      fraSearchOption.view(), cmdExec32.view(), cmdExec16.view(), cmdStop.view(), status},
        services_, locks, *catalogue_, taskbar_);
    cmdExec32.onClick = [this] { batch_->MakeSelectedProjects(true, CurrentBatchSetup()); };
    cmdExec16.onClick = [this] { batch_->MakeSelectedProjects(false, CurrentBatchSetup()); };
    cmdStop.onClick = [this] { batch_->OnStopClick(); };
    AddBatchMenuItems();
}

BatchSetup MainWindow::CurrentBatchSetup() const {
    BatchSetup setup;
    setup.vb32Exe = VB32Exe;
    setup.vb16Exe = VB16Exe;
    setup.captureErrors = ProgramSettings.iCaptureErrors != 0;
    if (ProgramSettings.iTimeoutSeconds > 0)
        setup.timeLimitSeconds = static_cast<std::uint32_t>(ProgramSettings.iTimeoutSeconds);
    setup.recordFolder = BatchRecordFolder();
    return setup;
}

void MainWindow::AddBatchMenuItems() {
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    if (!menu) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, control_id::kMenuOpenBuildLog, kOpenBuildLogItem);
    AppendMenuW(menu, MF_STRING, control_id::kMenuCaptureErrors, kCaptureErrorsItem);
    AddPlanMenuItems(menu);
}

void MainWindow::ShowCaptureSetting() {
    CheckMenuItem(GetSystemMenu(hwnd_, FALSE), control_id::kMenuCaptureErrors,
                  MF_BYCOMMAND | (ProgramSettings.iCaptureErrors != 0 ? MF_CHECKED : MF_UNCHECKED));
}

bool MainWindow::OnBatchMenuCommand(UINT command) {
    switch (command) {
        case control_id::kMenuOpenBuildLog: {
            // The latest record with the program Windows associates with it;
            // before the first batch, the folder where the records will be.
            const std::wstring folder = BatchRecordFolder();
            const std::optional<std::wstring> latest = LatestBatchRecord(folder);
            if (!latest) CreateDirectoryW(folder.c_str(), nullptr);
            ShellExecuteW(hwnd_, L"open", latest.value_or(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return true;
        }
        case control_id::kMenuCaptureErrors:
            ProgramSettings.iCaptureErrors = ProgramSettings.iCaptureErrors != 0 ? 0 : 1;
            ShowCaptureSetting();
            return true;
        default:
            return OnPlanMenuCommand(command);
    }
}

}  // namespace lumbrel

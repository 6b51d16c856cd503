// The build buttons and the stop button, wired to the batch build.
#include "window/main_window.h"

namespace lumbrel {

void MainWindow::ConnectBatch() {
    batch_ = std::make_unique<BatchBuild>(
        BatchControls{lstMenu, Drive1.view(), Dir1.view(), cmdSelectAll.view(), cmdReleaseAll.view(),
                      fraSearchOption.view(), cmdExec32.view(), cmdExec16.view(), cmdStop.view(), status},
        services_, locks, *catalogue_);
    cmdExec32.onClick = [this] { batch_->MakeSelectedProjects(true, CurrentBatchSetup()); };
    cmdExec16.onClick = [this] { batch_->MakeSelectedProjects(false, CurrentBatchSetup()); };
    cmdStop.onClick = [this] { batch_->OnStopClick(); };
}

BatchSetup MainWindow::CurrentBatchSetup() const {
    return {VB32Exe, VB16Exe};
}

}  // namespace lumbrel

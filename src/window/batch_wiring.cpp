// The build buttons and the stop button, wired to the batch build.
#include "window/main_window.h"

namespace lumbrel {

void MainWindow::ConnectBatch() {
    // BATCH HOOK: the batch build (MakeSelectedProjects, StopRequested) is not
    // part of the program yet; the buttons exist and are enabled and disabled
    // as they will be, and their clicks do nothing until it is connected here.
    cmdExec32.onClick = nullptr;
    cmdExec16.onClick = nullptr;
    cmdStop.onClick = nullptr;
}

}  // namespace lumbrel

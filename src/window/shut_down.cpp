// The unload event of frmLumbrel: the options into the settings record, the
// settings file written, and the end of the program at once.
#include "settings/settings_file.h"
#include "window/main_window.h"

namespace lumbrel {

void MainWindow::Unload() {
    // A batch that runs is not waited for, but its record is finished first.
    if (batch_) batch_->OnWindowClosed();
    // A group with no button selected leaves its setting as it was.
    const int initialDir = optInitialDir.Value();
    if (initialDir == 0 || initialDir == 1)
        ProgramSettings.iEnableInitialDir = static_cast<std::int16_t>(initialDir);
    const int scope = optSearch.Value();
    if (scope >= 0 && scope < optSearch.Count())
        ProgramSettings.iSearchOption = static_cast<std::int16_t>(scope);
    ProgramSettings.iShowAbsolutePath = chkABSPath.Value() ? 1 : 0;
    SaveSettings(ProgramSettings);
    // Also in the middle of a search or a build: ending here means nothing
    // that waits in a yield resumes, and a running builder goes on by itself.
    if (endProgram) endProgram();
}

}  // namespace lumbrel

// The batch build, the program's main job: builds the projects selected in
// lstMenu with the 16-bit or the 32-bit builder through the batch engine,
// reports each in the status line, deselects what built, and starts nothing
// more once cmdStop asks it to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "batch/batch_engine.h"
#include "batch/batch_record.h"
#include "batch/project_build.h"
#include "batch/project_end.h"
#include "batch/stop_request.h"
#include "catalogue/project_catalogue.h"
#include "toolkit/disable_locks.h"
#include "toolkit/list_box.h"
#include "toolkit/services.h"
#include "toolkit/status_line.h"
#include "toolkit/taskbar.h"
#include "toolkit/window.h"

namespace lumbrel {

inline constexpr wchar_t kNoProjectSelectedMessage[] = L"ｺﾝﾊﾟｲﾙするﾌﾟﾛｼﾞｪｸﾄを指定してください。";
inline constexpr wchar_t kConfirm16Message[] = L"ｺﾝﾊﾟｲﾙを実行しますか？ (16ﾋﾞｯﾄ版)";
inline constexpr wchar_t kConfirm32Message[] = L"ｺﾝﾊﾟｲﾙを実行しますか？ (32ﾋﾞｯﾄ版)";
inline constexpr wchar_t kBuildingSuffix[] = L"のｺﾝﾊﾟｲﾙ中...";
inline constexpr wchar_t kProgressRunningWord[] = L"実行中";
inline constexpr wchar_t kProgressDoneWord[] = L"完了";
inline constexpr wchar_t kProgressFailedWord[] = L"異常";
inline constexpr wchar_t kStopCaption[] = L"ｺﾝﾊﾟｲﾙ停止";
inline constexpr wchar_t kStoppingCaption[] = L"ｼﾞｷﾆ停止ｼﾏｽ!";

// The controls a batch works on.
struct BatchControls {
    ListBox& list;         // lstMenu
    Window driveList;      // Drive1
    Window directoryList;  // Dir1
    Window selectAll;      // cmdSelectAll
    Window releaseAll;     // cmdReleaseAll
    Window scopeFrame;     // fraSearchOption
    Window exec32;         // cmdExec32
    Window exec16;         // cmdExec16
    Window stop;           // cmdStop
    StatusLine& status;
};

// The window's second panel during a batch: "実行中 3  完了 12/40", and once
// a build has failed or timed out "実行中 3  完了 12/40  異常 2".
std::wstring ProgressText(const BatchProgress& progress);

// What a batch is given by its window, filled at each click: the builders'
// paths as the start-up found them and the options of the settings file.
struct BatchSetup {
    std::wstring vb32Exe;
    std::wstring vb16Exe;
    // iCaptureErrors: the builder's error text into the record.
    bool captureErrors = false;
    // iTimeoutSeconds: a build running longer is ended; nullopt: no limit.
    std::optional<std::uint32_t> timeLimitSeconds;
    // Where the batch's record goes; empty: no record.
    std::wstring recordFolder;
    // iBuildOrder and iSkipUpToDate.
    PlanOptions plan;
    // iCheckReferences: counts wherever the plan reads the project files.
    bool checkReferences = true;
    // iParallelBuilds: builders at once (the 16-bit builder always gets one).
    int parallelBuilds = 1;
    // iEndOnDialog: a build whose builder stands on a box is ended. Off unless
    // asked for, since a person at the window may answer the box.
    bool endOnDialog = false;
};

class BatchBuild {
public:
    BatchBuild(BatchControls controls, Services& services, DisableLocks& locks,
               const ProjectCatalogue& catalogue, Taskbar& taskbar);

    // Asks for confirmation, then builds the selected projects as the setup's
    // plan orders them, up to its builders at once, with the builder that use32
    // chooses from the setup, writes the batch's record and shows its progress
    // on the window's taskbar button.
    void MakeSelectedProjects(bool use32, const BatchSetup& setup);

    // Asks the running batch to start no further build.
    void OnStopClick();

    // The window ends while a batch runs: the record gets the running builds
    // as interrupted, the rest as not run, and its end. The builders go on.
    void OnWindowClosed();

    // Run after a batch that a WM_QUIT ended, as the window's close would be.
    std::function<void()> onQuit;
    // Given how far the batch is, as the window's second panel shows it
    // (ProgressText), at each start and end.
    std::function<void(const std::wstring&)> onProgressText;

    StopRequest StopRequested;

    // The last batch wanted a record and it could not be written (whole).
    bool LastRecordFailed() const noexcept { return lastRecordFailed_; }

private:
    class Listener;

    // The full path behind a list entry; empty for an index the catalogue lacks.
    std::wstring PathAt(int index) const;

    BatchControls controls_;
    Services& services_;
    DisableLocks& locks_;
    const ProjectCatalogue& catalogue_;
    Taskbar& taskbar_;
    bool running_ = false;
    bool lastRecordFailed_ = false;
    // The running batch's, for OnWindowClosed.
    BatchEngine* engine_ = nullptr;
    BatchRecord* record_ = nullptr;
    Listener* listener_ = nullptr;
};

}  // namespace lumbrel

// The build buttons, the stop button and the batch's items of the system menu,
// wired to the batch build.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "batch/batch_record.h"
#include "batch/timeline_page.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"
#include "window/main_window.h"

namespace lumbrel {

namespace {

constexpr wchar_t kOpenBuildLogItem[] = L"ﾋﾞﾙﾄﾞﾛｸﾞを開く(&L)";
constexpr wchar_t kOpenTimelineItem[] = L"ﾋﾞﾙﾄﾞの経過を開く(&T)";
constexpr wchar_t kCaptureErrorsItem[] = L"ｴﾗｰ内容を記録する(&E)";
constexpr wchar_t kEndOnDialogItem[] = L"ﾀﾞｲｱﾛｸﾞで止まったﾋﾞﾙﾄﾞを終了する(&B)";
constexpr wchar_t kRecordsGoTo[] = L"ﾋﾞﾙﾄﾞﾛｸﾞは次のﾌｫﾙﾀﾞに書かれます:\n";

// When the window's last batch could not write its record, says so and where
// records go: neither its record nor its picture is there, and an older
// batch's is not shown as if it were the last one's.
bool SaidLastRecordFailed(Services& services, const BatchBuild& batch, const std::wstring& folder) {
    if (!batch.LastRecordFailed()) return false;
    services.ShowMessage(L"最後のﾊﾞｯﾁのﾋﾞﾙﾄﾞﾛｸﾞは書き込めませんでした。" + std::wstring(kRecordsGoTo) + folder,
                         kMbExclamation);
    return true;
}

// Notepad from the system directory, never one found elsewhere under that
// name, inheriting none of the window's handles; the system's error code when
// it cannot be started, 0 when it was.
std::uint32_t OpenWithNotepad(const std::wstring& path) {
    const UINT size = GetSystemDirectoryW(nullptr, 0);
    std::wstring system(size, L'\0');
    const UINT length = size == 0 ? 0 : GetSystemDirectoryW(system.data(), size);
    if (length == 0 || length >= size) return GetLastError();
    system.resize(length);
    const std::wstring notepad = JoinPath(system, L"notepad.exe");
    std::wstring commandLine = L"\"" + notepad + L"\" \"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(notepad.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &created))
        return GetLastError();
    const KernelHandle process(created.hProcess);
    const KernelHandle thread(created.hThread);
    return 0;
}

}  // namespace

void MainWindow::ConnectBatch() {
    batch_ = std::make_unique<BatchBuild>(
        BatchControls{lstMenu, Drive1.view(), Dir1.view(), cmdSelectAll.view(), cmdReleaseAll.view(),
                      fraSearchOption.view(), cmdExec32.view(), cmdExec16.view(), cmdStop.view(), status},
        services_, locks, *catalogue_, taskbar_);
    cmdExec32.onClick = [this] { batch_->MakeSelectedProjects(true, CurrentBatchSetup()); };
    cmdExec16.onClick = [this] { batch_->MakeSelectedProjects(false, CurrentBatchSetup()); };
    cmdStop.onClick = [this] { batch_->OnStopClick(); };
    batch_->onQuit = [this] { Unload(); };
    batch_->onProgressText = [this](const std::wstring& text) {
        StatusBar.SetPanelText(kProgressPanelKey, text);
    };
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
    setup.plan.dependencyOrder = ProgramSettings.iBuildOrder != 0;
    setup.plan.skipUpToDate = ProgramSettings.iSkipUpToDate != 0;
    setup.checkReferences = ProgramSettings.iCheckReferences != 0;
    setup.parallelBuilds = ParallelBuilds(ProgramSettings);
    setup.endOnDialog = ProgramSettings.iEndOnDialog != 0;
    return setup;
}

void MainWindow::AddBatchMenuItems() {
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    if (!menu) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, control_id::kMenuOpenBuildLog, kOpenBuildLogItem);
    AppendMenuW(menu, MF_STRING, control_id::kMenuOpenTimeline, kOpenTimelineItem);
    AppendMenuW(menu, MF_STRING, control_id::kMenuCaptureErrors, kCaptureErrorsItem);
    AddPlanMenuItems(menu);
    AppendMenuW(menu, MF_STRING, control_id::kMenuEndOnDialog, kEndOnDialogItem);
}

void MainWindow::ShowBatchSettings() {
    const HMENU menu = GetSystemMenu(hwnd_, FALSE);
    CheckMenuItem(menu, control_id::kMenuCaptureErrors,
                  MF_BYCOMMAND | (ProgramSettings.iCaptureErrors != 0 ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, control_id::kMenuEndOnDialog,
                  MF_BYCOMMAND | (ProgramSettings.iEndOnDialog != 0 ? MF_CHECKED : MF_UNCHECKED));
}

bool MainWindow::OnBatchMenuCommand(UINT command) {
    switch (command) {
        case control_id::kMenuOpenBuildLog: {
            // The latest record with the program Windows associates with it,
            // or Notepad where none is (a fresh Wine prefix has none for
            // ".log"); before the first batch, the folder where the records
            // will be. An older batch's record is not shown as if it were the last one's.
            const std::wstring folder = BatchRecordFolder();
            if (SaidLastRecordFailed(services_, *batch_, folder)) return true;
            const std::optional<std::wstring> latest = LatestBatchRecord(folder);
            if (!latest) CreateDirectoryW(folder.c_str(), nullptr);
            const std::wstring target = latest.value_or(folder);
            const auto shown = reinterpret_cast<INT_PTR>(
                ShellExecuteW(hwnd_, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
            if (shown > 32) return true;
            if (!latest) {
                services_.ShowMessage(L"ﾋﾞﾙﾄﾞﾛｸﾞはまだありません。" + std::wstring(kRecordsGoTo) + folder,
                                      kMbExclamation);
            } else if (const std::uint32_t error = OpenWithNotepad(*latest); error != 0) {
                services_.ShowMessage(L"ﾋﾞﾙﾄﾞﾛｸﾞを開けませんでした: " + *latest + L"\n" + SystemMessage(error),
                                      kMbExclamation);
            }
            return true;
        }
        case control_id::kMenuOpenTimeline: {
            // The latest batch's picture, with the program Windows associates
            // with ".html" (a browser). A text editor would show its markup,
            // so there is no fallback: where nothing opens it, the user hears why.
            const std::wstring folder = BatchRecordFolder();
            if (SaidLastRecordFailed(services_, *batch_, folder)) return true;
            const std::optional<std::wstring> page = LatestTimelinePage(folder);
            if (!page) {
                services_.ShowMessage(L"ﾋﾞﾙﾄﾞの経過はまだありません。ﾊﾞｯﾁの経過はﾋﾞﾙﾄﾞﾛｸﾞと並べて書かれます。\n" +
                                          std::wstring(kRecordsGoTo) + folder,
                                      kMbExclamation);
                return true;
            }
            SHELLEXECUTEINFOW open{};
            open.cbSize = sizeof open;
            open.fMask = SEE_MASK_FLAG_NO_UI;
            open.hwnd = hwnd_;
            open.lpVerb = L"open";
            open.lpFile = page->c_str();
            open.nShow = SW_SHOWNORMAL;
            if (!ShellExecuteExW(&open)) {
                const DWORD error = GetLastError();
                services_.ShowMessage(L"ﾋﾞﾙﾄﾞの経過を開けませんでした: " + *page + L"\n" + SystemMessage(error),
                                      kMbExclamation);
            }
            return true;
        }
        case control_id::kMenuCaptureErrors:
            ProgramSettings.iCaptureErrors = ProgramSettings.iCaptureErrors != 0 ? 0 : 1;
            ShowBatchSettings();
            return true;
        case control_id::kMenuEndOnDialog:
            ProgramSettings.iEndOnDialog = ProgramSettings.iEndOnDialog != 0 ? 0 : 1;
            ShowBatchSettings();
            return true;
        default:
            return OnPlanMenuCommand(command);
    }
}

}  // namespace lumbrel

// Plays the demo's main job for a picture: starts Lumbrel.exe, selects every
// listed project, starts the 32-bit batch, answers the confirmation with OK and
// waits until the batch has ended. Lumbrel is left running for the screenshot.
//
//   demo_driver.exe PATH\TO\Lumbrel.exe DONE_FILE
// Writes "ok" or what went wrong into DONE_FILE when it is through (the
// virtual desktop that starts it does not report its end).
#include <windows.h>

#include <cstdio>
#include <string>

#include "window/control_ids.h"
#include "window_probe/window_probe.h"

namespace {

namespace id = lumbrel::control_id;

// Controls inside frames are grandchildren: found at any depth.
HWND Control(HWND main, int controlId) {
    return lumbrel::probe::FindControl(main, controlId);
}

// Polls every 50 ms for up to a minute.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition()) return true;
        Sleep(50);
    }
    return false;
}

// Reports through the done file; returns the exit code.
int Report(const wchar_t* doneFile, const char* outcome) {
    if (FILE* file = _wfopen(doneFile, L"wb")) {
        std::fputs(outcome, file);
        std::fclose(file);
    }
    return std::string(outcome) == "ok" ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const wchar_t* done = argv[2];
    const auto Fail = [done](const char* what) { return Report(done, what); };
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return Fail("cannot start Lumbrel.exe");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    HWND main = nullptr;
    if (!WaitFor([&] {
            main = FindWindowW(L"frmLumbrel", L"Lumbrel ﾕｰﾃｨﾘﾃｨ");
            return main && IsWindowVisible(main);
        }))
        return Fail("no main window");
    const HWND status = Control(main, id::kStatusBar);
    if (!WaitFor([&] { return lumbrel::probe::TextOf(status).ends_with(L"個のVBPﾌｧｲﾙ"); }))
        return Fail("no project list");
    Sleep(500);  // let the first picture of the list settle, as a user would look first

    PostMessageW(Control(main, id::kCmdSelectAll), BM_CLICK, 0, 0);
    const HWND list = Control(main, id::kLstMenu);
    if (!WaitFor([&] { return SendMessageW(list, LB_GETSELCOUNT, 0, 0) > 0; }))
        return Fail("nothing selected");
    PostMessageW(Control(main, id::kCmdExec32), BM_CLICK, 0, 0);
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = lumbrel::probe::FindMessageBox(process.dwProcessId)) != nullptr; }))
        return Fail("no confirmation box");
    if (lumbrel::probe::MessageBoxText(box) != L"ｺﾝﾊﾟｲﾙを実行しますか？ (32ﾋﾞｯﾄ版)")
        return Fail("not the confirmation box");
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);

    const HWND stop = Control(main, id::kCmdStop);
    if (!WaitFor([&] { return IsWindowEnabled(stop) != FALSE; })) return Fail("the batch did not start");
    if (!WaitFor([&] { return IsWindowEnabled(stop) == FALSE; })) return Fail("the batch did not end");
    return Report(done, "ok");
}

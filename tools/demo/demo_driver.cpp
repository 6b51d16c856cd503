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

namespace {

namespace id = lumbrel::control_id;

struct BoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<BoxSearch*>(state);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || std::wstring(className) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

struct ChildSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM state) {
    auto* search = reinterpret_cast<ChildSearch*>(state);
    if (GetDlgCtrlID(child) != search->id) return TRUE;
    search->found = child;
    return FALSE;
}

// Controls inside frames are grandchildren: found at any depth.
HWND Control(HWND main, int controlId) {
    ChildSearch search{controlId, nullptr};
    EnumChildWindows(main, &MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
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
    if (!WaitFor([&] { return TextOf(status).ends_with(L"個のVBPﾌｧｲﾙ"); })) return Fail("no project list");
    Sleep(500);  // let the first picture of the list settle, as a user would look first

    PostMessageW(Control(main, id::kCmdSelectAll), BM_CLICK, 0, 0);
    const HWND list = Control(main, id::kLstMenu);
    if (!WaitFor([&] { return SendMessageW(list, LB_GETSELCOUNT, 0, 0) > 0; }))
        return Fail("nothing selected");
    PostMessageW(Control(main, id::kCmdExec32), BM_CLICK, 0, 0);
    BoxSearch search{process.dwProcessId, nullptr};
    if (!WaitFor([&] {
            EnumWindows(&MatchBox, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        }))
        return Fail("no confirmation box");
    if (TextOf(GetDlgItem(search.found, 0xFFFF)) != L"ｺﾝﾊﾟｲﾙを実行しますか？ (32ﾋﾞｯﾄ版)")
        return Fail("not the confirmation box");
    PostMessageW(GetDlgItem(search.found, IDOK), BM_CLICK, 0, 0);

    const HWND stop = Control(main, id::kCmdStop);
    if (!WaitFor([&] { return IsWindowEnabled(stop) != FALSE; })) return Fail("the batch did not start");
    if (!WaitFor([&] { return IsWindowEnabled(stop) == FALSE; })) return Fail("the batch did not end");
    return Report(done, "ok");
}

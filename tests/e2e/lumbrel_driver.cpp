#include "e2e/lumbrel_driver.h"

// after windows.h, which the driver's header includes
#include <commctrl.h>

#include <cwchar>
#include <thread>

#include "build_paths/build_paths.h"
#include "window/control_ids.h"
#include "window_probe/window_probe.h"

namespace lumbrel::test {

std::wstring LumbrelExePath() {
    return WindowsPathOf(LUMBREL_EXE);
}

bool LumbrelDriver::Start(const std::wstring& currentDirectory) {
    std::wstring commandLine = L"\"" + LumbrelExePath() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        currentDirectory.c_str(), &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    process_.reset(process.hProcess);
    processId_ = process.dwProcessId;
    return true;
}

LumbrelDriver::~LumbrelDriver() {
    // A test that failed half-way leaves no program behind.
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
}

bool LumbrelDriver::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

HWND LumbrelDriver::FindMainWindow(std::chrono::milliseconds timeout) {
    WaitUntil(
        [&] {
            main_ = FindWindowW(L"frmLumbrel", L"Lumbrel ﾕｰﾃｨﾘﾃｨ");
            return main_ != nullptr && IsWindowVisible(main_);
        },
        timeout);
    return main_;
}

HWND LumbrelDriver::Control(int controlId) const {
    return probe::FindControl(main_, controlId);
}

std::vector<std::wstring> LumbrelDriver::ListEntries() const {
    // The list box's own messages are carried across processes, texts included.
    HWND list = Control(control_id::kLstMenu);
    std::vector<std::wstring> entries;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(
            static_cast<size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        entries.push_back(text);
    }
    return entries;
}

std::wstring LumbrelDriver::StatusText() const {
    // WM_GETTEXT of a status bar reads its first part, the "Status" panel; the
    // bar's own SB_GETTEXT would not be carried across processes.
    return probe::TextOf(Control(control_id::kStatusBar));
}

std::wstring LumbrelDriver::StatusPanelText(int part) const {
    constexpr size_t kChars = 1024;
    KernelHandle process(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId_));
    if (!process) return {};
    void* remote =
        VirtualAllocEx(process.get(), nullptr, kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE);
    if (!remote) return {};
    DWORD_PTR answer = 0;
    std::wstring text(kChars, L'\0');
    SIZE_T read = 0;
    if (SendMessageTimeoutW(Control(control_id::kStatusBar), SB_GETTEXTW, static_cast<WPARAM>(part),
                            reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, 10000, &answer)) {
        ReadProcessMemory(process.get(), remote, text.data(), kChars * sizeof(wchar_t), &read);
    }
    VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
    text.resize(wcsnlen(text.data(), kChars));
    return text;
}

bool LumbrelDriver::IsChecked(int controlId) const {
    return SendMessageW(Control(controlId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool LumbrelDriver::IsEnabled(int controlId) const {
    return IsWindowEnabled(Control(controlId)) != FALSE;
}

std::wstring LumbrelDriver::ControlText(int controlId) const {
    return probe::TextOf(Control(controlId));
}

void LumbrelDriver::SetSelected(int index, bool selected) const {
    SendMessageW(Control(control_id::kLstMenu), LB_SETSEL, selected ? TRUE : FALSE, index);
}

bool LumbrelDriver::IsSelected(int index) const {
    return SendMessageW(Control(control_id::kLstMenu), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void LumbrelDriver::Click(int controlId) const {
    PostMessageW(Control(controlId), BM_CLICK, 0, 0);
}

void LumbrelDriver::MouseClick(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    const LPARAM centre = MAKELPARAM(client.right / 2, client.bottom / 2);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageW(window, WM_LBUTTONUP, 0, centre);
}

namespace {

struct BoxCount {
    DWORD processId;
    int count;
};

BOOL CALLBACK CountMessageBox(HWND window, LPARAM lParam) {
    auto& found = *reinterpret_cast<BoxCount*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (owner == found.processId && IsWindowVisible(window) && lstrcmpW(className, L"#32770") == 0)
        ++found.count;
    return TRUE;
}

}  // namespace

int LumbrelDriver::MessageBoxCount() const {
    BoxCount search{processId_, 0};
    EnumWindows(CountMessageBox, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

HWND LumbrelDriver::FindMessageBox(std::chrono::milliseconds timeout) const {
    HWND box = nullptr;
    WaitUntil([&] { return (box = probe::FindMessageBox(processId_)) != nullptr; }, timeout);
    return box;
}

std::wstring LumbrelDriver::MessageBoxText(HWND box) {
    return probe::MessageBoxText(box);
}

void LumbrelDriver::PressOk(HWND box) {
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

void LumbrelDriver::Close() const {
    PostMessageW(main_, WM_CLOSE, 0, 0);
}

bool LumbrelDriver::WaitForExit(std::chrono::milliseconds timeout, DWORD& exitCode) const {
    if (WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(process_.get(), &exitCode);
    return true;
}

}  // namespace lumbrel::test

#include "console/console_stop.h"

#include <tlhelp32.h>

#include "toolkit/handles.h"

namespace lumbrel {

namespace {

// SetConsoleCtrlHandler takes a bare function and no context, so the handler
// finds its object here; only one is ever installed.
std::atomic<ConsoleStop*> installedStop{nullptr};

ULONGLONG CreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

bool EndChildProcesses(const std::wstring& exeName, DWORD exitCode) {
    const DWORD self = GetCurrentProcessId();
    const ULONGLONG selfCreated = CreationTime(GetCurrentProcess());
    FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    bool ended = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        // By name too: on Windows the console's own host (conhost.exe) is a child of ours.
        if (entry.th32ParentProcessID != self || lstrcmpiW(entry.szExeFile, exeName.c_str()) != 0) continue;
        KernelHandle child(
            OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        // A parent ID outlives its process: one older than us is not our child.
        if (!child || CreationTime(child.get()) < selfCreated) continue;
        if (TerminateProcess(child.get(), exitCode)) ended = true;
    }
    return ended;
}

ConsoleStop::ConsoleStop(std::wstring builderName, TextOutput& errors)
    : builderName_(std::move(builderName)), errors_(errors) {
    installedStop.store(this);
    // A parent that started us in a process group of our own (as build agents
    // do, to send Ctrl+Break) also switched Ctrl+C off for us: back on.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(&ConsoleStop::Handler, TRUE);
}

ConsoleStop::~ConsoleStop() {
    SetConsoleCtrlHandler(&ConsoleStop::Handler, FALSE);
    installedStop.store(nullptr);
}

BOOL WINAPI ConsoleStop::Handler(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // closing, log-off: as usual
    ConsoleStop* stop = installedStop.load();
    if (stop == nullptr) return FALSE;
    stop->Press(event);
    return TRUE;
}

void ConsoleStop::Press(DWORD event) {
    // The key before the count, so whoever sees the stop sees its key.
    if (presses_.load() == 0) breakKey_.store(event == CTRL_BREAK_EVENT);
    const int press = ++presses_;
    if (press == 1) {
        errors_.WriteLine(std::wstring(L"停止します: 実行中のﾋﾞﾙﾄﾞの終了を待ちます (もう一度 ") + KeyName() +
                          L" でﾋﾞﾙﾀﾞも終了します)。");
        return;
    }
    if (builderName_.empty()) return;
    if (EndChildProcesses(builderName_, kEndedByCtrlCExitCode)) {
        builderEnded_.store(true);
        errors_.WriteLine(L"実行中のﾋﾞﾙﾀﾞを終了しました。");
    }
}

}  // namespace lumbrel

#include "console/console_stop.h"

namespace lumbrel {

namespace {

// SetConsoleCtrlHandler takes a bare function and no context, so the handler
// finds its object here; only one is ever installed.
std::atomic<ConsoleStop*> installedStop{nullptr};

}  // namespace

ConsoleStop::ConsoleStop(TextOutput& errors) : errors_(errors) {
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
        request_.Request();
        return;
    }
    // The batch ends them, each with its whole job, and says so.
    request_.EndRunning();
}

}  // namespace lumbrel

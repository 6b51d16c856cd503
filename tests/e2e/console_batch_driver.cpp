#include "e2e/console_batch_driver.h"

#include <algorithm>
#include <thread>

#include "batch/standin_fixture.h"
#include "console/text_output.h"
#include "support/temp_tree.h"

namespace lumbrel::test {

namespace {

std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    // Backslashes count only before a quote: doubled there, and before the closing one.
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// The inheritable write end goes to the child; we keep the read end.
bool MakePipe(FileHandle& readEnd, FileHandle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return false;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    readEnd.reset(read);
    writeEnd.reset(write);
    return true;
}

void DrainPipe(const FileHandle& pipe, std::string& into) {
    if (!pipe) return;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!ReadFile(pipe.get(), chunk.data(), available, &got, nullptr) || got == 0) return;
        into.append(chunk, 0, got);
    }
}

// The WINEPREFIX entry of a Unix process's environment, or nothing.
std::string WinePrefixEntry(const std::string& environment) {
    for (size_t at = 0; at < environment.size();) {
        const size_t end = std::min(environment.find('\0', at), environment.size());
        if (environment.compare(at, 11, "WINEPREFIX=") == 0) return environment.substr(at, end - at);
        at = end + 1;
    }
    return {};
}

}  // namespace

// From the /proc of the machine that runs Wine (drive Z: is its root). Only
// the processes of this test's own Wine prefix: a Windows path such as a temp
// tree's is the same in every prefix, since Wine gives out the same process
// ids run after run, and other runs of the suite may share the machine.
std::vector<std::wstring> UnixProcessesWith(const std::vector<std::string>& parts) {
    std::vector<std::wstring> ids;
    const std::string ownPrefix = WinePrefixEntry(ReadBytes(L"Z:\\proc\\self\\environ"));
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(L"Z:\\proc\\*", &entry));
    if (!find) return ids;
    do {
        const std::wstring name = entry.cFileName;
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        const std::string commandLine = ReadBytes(L"Z:\\proc\\" + name + L"\\cmdline");
        bool all = !commandLine.empty();
        for (const std::string& part : parts) all = all && commandLine.find(part) != std::string::npos;
        if (all && !ownPrefix.empty())
            all = WinePrefixEntry(ReadBytes(L"Z:\\proc\\" + name + L"\\environ")) == ownPrefix;
        if (all) ids.push_back(name);
    } while (FindNextFileW(find.get(), &entry));
    return ids;
}

std::wstring LumbrelBatchExePath() {
    const std::string built = LUMBREL_BATCH_EXE;
    std::wstring path(built.begin(), built.end());
    if (path.size() > 1 && path[1] == L':') return path;  // built on Windows
    for (auto& c : path) c = c == L'/' ? L'\\' : c;
    return L"Z:" + path;
}

std::wstring CommandLineOf(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring& arg : args) line += L" " + Quoted(arg);
    return line;
}

ConsoleBatchDriver::~ConsoleBatchDriver() {
    // A test that failed half-way leaves no program behind.
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
}

bool ConsoleBatchDriver::Start(const std::vector<std::wstring>& args, const std::wstring& currentDirectory) {
    return StartCommandLine(CommandLineOf(LumbrelBatchExePath(), args), currentDirectory);
}

void ConsoleBatchDriver::Kill() {
    if (!process_) return;
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), INFINITE);
    GetExitCodeProcess(process_.get(), &exitCode_);
    Drain();
}

bool ConsoleBatchDriver::StartCommandLine(std::wstring commandLine, const std::wstring& currentDirectory) {
    FileHandle outWrite, errWrite;
    if (!MakePipe(outPipe_, outWrite) || !MakePipe(errPipe_, errWrite)) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup,
                        &created)) {
        return false;
    }
    CloseHandle(created.hThread);
    process_.reset(created.hProcess);
    processId_ = created.dwProcessId;
    return true;
}

void ConsoleBatchDriver::Drain() {
    DrainPipe(outPipe_, out_);
    DrainPipe(errPipe_, err_);
}

bool ConsoleBatchDriver::Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Drain();
        if (WaitForSingleObject(process_.get(), 10) == WAIT_OBJECT_0) break;
        if (std::chrono::steady_clock::now() > end) {
            TerminateProcess(process_.get(), 1);
            WaitForSingleObject(process_.get(), 5000);
            Drain();
            return false;
        }
    }
    GetExitCodeProcess(process_.get(), &exitCode_);
    Drain();
    return true;
}

std::wstring ConsoleBatchDriver::Out() {
    Drain();
    return FromUtf8(out_);
}

std::wstring ConsoleBatchDriver::Err() {
    Drain();
    return FromUtf8(err_);
}

std::string ConsoleBatchDriver::OutBytes() {
    Drain();
    return out_;
}

std::vector<std::wstring> ConsoleBatchDriver::OutLines() {
    std::vector<std::wstring> lines;
    for (const std::string& line : SplitLines(OutBytes())) lines.push_back(FromUtf8(line));
    return lines;
}

bool ConsoleBatchDriver::SendCtrlC(const std::wstring& marker) const {
    if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, processId_)) return true;
    const std::vector<std::wstring> ids = UnixProcessesWith({"LumbrelBatch.exe", ToUtf8(marker)});
    if (ids.size() != 1) return false;
    std::wstring kill = L"Z:\\bin\\sh -c \"kill -INT " + ids.front() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    // Wine starts a Unix program from CreateProcess as it starts a Windows one.
    if (!CreateProcessW(nullptr, kill.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &created))
        return false;
    // Wine never signals the handle of a Unix program, so nothing waits for
    // it: the caller waits for what the signal does.
    const KernelHandle thread(created.hThread);
    const KernelHandle shell(created.hProcess);
    return true;
}

ConsoleBatchRun RunConsoleBatch(const std::vector<std::wstring>& args, const std::wstring& currentDirectory,
                                std::chrono::milliseconds timeout) {
    return RunConsoleBatchLine(CommandLineOf(LumbrelBatchExePath(), args), currentDirectory, timeout);
}

ConsoleBatchRun RunConsoleBatchLine(const std::wstring& commandLine, const std::wstring& currentDirectory,
                                    std::chrono::milliseconds timeout) {
    ConsoleBatchRun run;
    ConsoleBatchDriver driver;
    if (!driver.StartCommandLine(commandLine, currentDirectory)) return run;
    run.ended = driver.Wait(timeout);
    run.exitCode = driver.ExitCode();
    run.out = driver.Out();
    run.err = driver.Err();
    run.lines = driver.OutLines();
    return run;
}

}  // namespace lumbrel::test

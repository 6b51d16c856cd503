// Runs the real LumbrelBatch.exe as a build server does: its output and errors
// through pipes, read while it runs, its exit code at the end, and Ctrl+C.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "toolkit/handles.h"

namespace lumbrel::test {

std::wstring LumbrelBatchExePath();

// One command line from arguments, quoted the way the C runtime splits them.
std::wstring CommandLineOf(const std::wstring& program, const std::vector<std::wstring>& args);

class ConsoleBatchDriver {
public:
    ConsoleBatchDriver() = default;
    ~ConsoleBatchDriver();
    ConsoleBatchDriver(const ConsoleBatchDriver&) = delete;
    ConsoleBatchDriver& operator=(const ConsoleBatchDriver&) = delete;

    // In its own process group, so Ctrl+Break can be sent to it alone.
    bool Start(const std::vector<std::wstring>& args, const std::wstring& currentDirectory = {});
    // With a command line as a user's shell might give it, quoted or not.
    bool StartCommandLine(std::wstring commandLine, const std::wstring& currentDirectory = {});
    // Ends it at once, as a build agent's own time limit does.
    void Kill();
    DWORD ProcessId() const noexcept { return processId_; }
    // True when it ended in time (its exit code then in ExitCode); else it is ended.
    bool Wait(std::chrono::milliseconds timeout);
    DWORD ExitCode() const noexcept { return exitCode_; }

    // What it wrote so far, decoded from UTF-8; complete once Wait returned.
    std::wstring Out();
    std::wstring Err();
    std::string OutBytes();
    std::vector<std::wstring> OutLines();

    // Ctrl+Break through GenerateConsoleCtrlEvent; where that cannot reach a
    // program without a console (Wine, with pipes), SIGINT to its Wine process,
    // which Wine hands to the program's handler as Ctrl+C. marker: a text only
    // this program's command line holds. True when sent.
    bool SendCtrlC(const std::wstring& marker) const;

private:
    // Takes what the pipes hold now, without waiting for more.
    void Drain();

    KernelHandle process_;
    DWORD processId_ = 0;
    DWORD exitCode_ = 0;
    FileHandle outPipe_;
    FileHandle errPipe_;
    std::string out_;
    std::string err_;
};

// The Unix process IDs whose command line holds every one of the parts: a
// Wine process's is its Windows command line, so what a program left running
// is found even once nothing of ours has a handle to it.
std::vector<std::wstring> UnixProcessesWith(const std::vector<std::string>& parts);

struct ConsoleBatchRun {
    bool ended = false;
    DWORD exitCode = 0;
    std::wstring out;
    std::wstring err;
    std::vector<std::wstring> lines;  // of out
};

// Runs it to its end (at most the timeout).
ConsoleBatchRun RunConsoleBatch(const std::vector<std::wstring>& args,
                                const std::wstring& currentDirectory = {},
                                std::chrono::milliseconds timeout = std::chrono::seconds(60));
// The same from a whole command line.
ConsoleBatchRun RunConsoleBatchLine(const std::wstring& commandLine,
                                    const std::wstring& currentDirectory = {},
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace lumbrel::test

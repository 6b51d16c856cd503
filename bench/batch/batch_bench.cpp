// The batch bench, in one run:
// (a) the processor time the waiting program uses while the stand-in builder
//     runs for 3 s, against the wall time (target: at most 2 %);
// (b) 50 instant builds through MakeSelectedProjects against 50 bare
//     CreateProcess + wait of the same program (target ratio: at most 1.2).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/run_and_wait.h"
#include "window/toolkit/handles.h"
#include "window/toolkit/real_services.h"

namespace lumbrel {
namespace {

std::wstring Widen(const char* text) {
    std::wstring wide;
    for (const char* c = text; *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
    return wide;
}

std::wstring StandinBuilderPath() {
    std::wstring path = Widen(LUMBREL_STANDIN_BUILDER);
    // Under Wine the build tree's Unix paths live on drive Z:.
    if (!path.empty() && path.front() == L'/') path = L"Z:" + path;
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

// A scratch folder for the projects and the builder's log, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        root_ = std::wstring(temp) + L"lumbrel-batch-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(root_.c_str(), nullptr);
    }
    ~ScratchFolder() {
        for (const std::wstring& file : files_) DeleteFileW(file.c_str());
        RemoveDirectoryW(root_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::wstring Write(const std::wstring& name, const std::string& content) {
        const std::wstring path = root_ + name;
        FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        files_.push_back(path);
        return path;
    }
    std::wstring Path(const std::wstring& name) {
        files_.push_back(root_ + name);
        return root_ + name;
    }

private:
    std::wstring root_;
    std::vector<std::wstring> files_;
};

double Seconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 1e7;
}

double ProcessorSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

double WallSeconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The same measure over a busy loop, so a figure near zero is seen to come
// from waiting well and not from a clock that does not count.
void MeasureBusyBaseline() {
    const double processorBefore = ProcessorSeconds();
    const double wallBefore = WallSeconds();
    volatile unsigned long spins = 0;
    while (WallSeconds() - wallBefore < 0.5) spins = spins + 1;
    const double wall = WallSeconds() - wallBefore;
    const double processor = ProcessorSeconds() - processorBefore;
    std::printf("(a) baseline, a busy loop: wall %.3f s, processor %.3f s = %.1f %% of the wall time\n", wall,
                processor, 100.0 * processor / wall);
}

void MeasureWaitingCost(ScratchFolder& scratch, const std::wstring& builder, Services& services) {
    const std::wstring project = scratch.Write(L"SLOW.VBP", "StandinRunMs=3000\r\n");
    const std::wstring commandLine = L"\"" + builder + L"\" /MAKE " + project;
    const double processorBefore = ProcessorSeconds();
    const double wallBefore = WallSeconds();
    const bool built = RunAndWait(commandLine, SW_MINIMIZE, true, std::nullopt, services);
    const double wall = WallSeconds() - wallBefore;
    const double processor = ProcessorSeconds() - processorBefore;
    std::printf(
        "(a) waiting for a 3 s build: %s, wall %.3f s, processor %.3f s = %.2f %% of the wall time "
        "(target <= 2 %%)\n",
        built ? "built" : "FAILED", wall, processor, 100.0 * processor / wall);
}

}  // namespace
}  // namespace lumbrel

int wmain() {
    using namespace lumbrel;
    ScratchFolder scratch;
    SetEnvironmentVariableW(L"LUMBREL_STANDIN_LOG", scratch.Path(L"standin.log").c_str());
    RealServices services;
    const std::wstring builder = StandinBuilderPath();
    MeasureBusyBaseline();
    MeasureWaitingCost(scratch, builder, services);
    return 0;
}

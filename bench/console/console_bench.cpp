// What LumbrelBatch.exe's /list costs against the window's refresh of the
// same tree. Builds the synthetic tree, then alternates a scope-0 refresh on a
// real list box (the window's catalogue) with LumbrelBatch's /list over it:
// its whole work (arguments, search, output) run in this process like the
// refresh, and the real LumbrelBatch.exe as a build server starts it, its
// output read through a pipe. Prints the medians and the ratio of the first to
// the refresh (target: at most 1.0: the same search, no list box to fill), and
// beside it the whole run and the program's start alone (a run of /?), which
// the window pays too, once, when it starts. Then what /junit costs a run of
// 3,000 up-to-date projects (junit_bench.cpp).
//
//   console_bench.exe [rounds] [junit-rounds]

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/junit_bench.h"
#include "console/text_output.h"
#include "console/unattended_batch.h"
#include "support/bench_clock.h"
#include "support/catalogue_host.h"
#include "support/synthetic_tree.h"
#include "support/temp_tree.h"
#include "toolkit/handles.h"
#include "toolkit/real_services.h"

namespace {

using namespace lumbrel;
using bench::Median;
using bench::NowMs;

std::wstring BatchExePath() {
    const std::string built = LUMBREL_BATCH_EXE;
    std::wstring path(built.begin(), built.end());
    if (path.size() > 1 && path[1] == L':') return path;  // built on Windows
    for (auto& c : path) c = c == L'/' ? L'\\' : c;
    return L"Z:" + path;
}

struct ListRun {
    DWORD exitCode = 1;
    size_t lines = 0;
};

// One whole run of the program, its output read to the end through a pipe.
ListRun RunBatch(const std::wstring& arguments) {
    ListRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 1 << 16)) return run;
    FileHandle readEnd(read);
    FileHandle writeEnd(write);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    std::wstring commandLine = L"\"" + BatchExePath() + L"\" " + arguments;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &created)) {
        return run;
    }
    KernelHandle process(created.hProcess);
    KernelHandle thread(created.hThread);
    writeEnd.reset();  // the pipe ends when the program's end of it closes
    char chunk[1 << 16];
    DWORD got = 0;
    while (ReadFile(read, chunk, sizeof chunk, &got, nullptr) && got > 0)
        run.lines += static_cast<size_t>(std::count(chunk, chunk + got, '\n'));
    WaitForSingleObject(process.get(), INFINITE);
    GetExitCodeProcess(process.get(), &run.exitCode);
    return run;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 21;

    const test::TempTree scratch;
    const std::wstring tree = scratch.root() + L"tree\\";
    double started = NowMs();
    const int directories = bench::MakeSyntheticTree(tree);
    std::printf("synthetic tree: %d directories, made in %.0f ms\n", directories, NowMs() - started);

    RealServices services;
    test::CatalogueHost host(services, [&tree] { return tree; });
    host.SetScopeQuietly(0);
    const std::wstring directory = tree.substr(0, tree.size() - 1);
    const std::wstring listArguments = L"/list \"" + directory + L"\" /scope 0";
    // The list goes where a redirected run's goes: to a file, as UTF-8.
    const FileHandle nowhere(CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    TextOutput out(nowhere.get());
    TextOutput errors(nowhere.get());

    // One of each first: a warm file-system cache and a started program for both.
    host.catalogue->RefreshProjectList();
    const ListRun first = RunBatch(listArguments);
    std::printf("projects: refresh %d, LumbrelBatch /list %zu lines (exit code %lu)\n", host.list.Count(),
                first.lines, static_cast<unsigned long>(first.exitCode));
    if (first.exitCode != 0 || first.lines != static_cast<size_t>(host.list.Count())) {
        std::printf("the two lists differ: no figure\n");
        return 1;
    }

    std::vector<double> refreshMs;
    std::vector<double> listMs;
    std::vector<double> runMs;
    std::vector<double> startMs;
    auto timeRefresh = [&] {
        const double at = NowMs();
        host.catalogue->RefreshProjectList();
        refreshMs.push_back(NowMs() - at);
    };
    auto timeList = [&] {
        const double at = NowMs();
        RunLumbrelBatch({L"/list", directory, L"/scope", L"0"}, services, out, errors);
        listMs.push_back(NowMs() - at);
    };
    for (int round = 0; round < rounds; ++round) {
        // Each first in every other round, so a machine that slows down or
        // speeds up during the run favours neither.
        if (round % 2 == 0) {
            timeRefresh();
            timeList();
        } else {
            timeList();
            timeRefresh();
        }
        started = NowMs();
        RunBatch(listArguments);
        runMs.push_back(NowMs() - started);
        started = NowMs();
        RunBatch(L"/?");
        startMs.push_back(NowMs() - started);
    }
    const double refreshMedian = Median(refreshMs);
    const double listMedian = Median(listMs);
    const double runMedian = Median(runMs);
    std::printf("scope-0 refresh of the window,         median of %d: %.1f ms\n", rounds, refreshMedian);
    std::printf("LumbrelBatch /list, its work,          median of %d: %.1f ms\n", rounds, listMedian);
    std::printf("ratio /list / refresh: %.2f (target <= 1.0)\n", listMedian / refreshMedian);
    std::printf("LumbrelBatch.exe /list, the whole run, median of %d: %.1f ms (ratio %.2f)\n", rounds,
                runMedian, runMedian / refreshMedian);
    std::printf("  of which the program's start and end (a run of /?): %.1f ms\n", Median(startMs));
    MeasureJUnitReport(argc > 2 ? std::max(1, _wtoi(argv[2])) : 5);
    return 0;
}

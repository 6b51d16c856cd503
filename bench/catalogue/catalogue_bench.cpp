// How much the refresh costs beyond the file system's own work. Builds a
// synthetic tree, then alternates a scope-0 refresh on a real list box with two
// bare walks that do nothing else: one that enumerates each directory twice
// with the patterns "*.VBP" and "*." (how the search used to read a directory;
// target: at most 0.6), and one that reads each directory once, as the search
// does now (the physical limit; target: at most 1.1). Prints the medians and
// the ratios. Then times a refresh that lists 32,767 projects and the display
// switch over them (target: not dearer than that refresh), with the process's
// peak memory.
//
//   catalogue_bench.exe [rounds]

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "support/bench_clock.h"
#include "support/catalogue_host.h"
#include "support/forwarding_services.h"
#include "support/process_memory.h"
#include "support/synthetic_tree.h"
#include "support/temp_tree.h"
#include "toolkit/real_services.h"

namespace {

using namespace lumbrel;
using bench::MakeEmptyFile;
using bench::MakeSyntheticTree;
using bench::Median;
using bench::NowMs;
using bench::PrintMemory;
using bench::ReadMemory;

bool EndsInVbp(const wchar_t* name) {
    const size_t length = wcslen(name);
    return length >= 4 && _wcsicmp(name + length - 4, L".vbp") == 0;
}

// Two pattern enumerations per directory, and nothing else.
int TwoEnumerationWalk(const std::wstring& directory) {
    int projects = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((directory + L"*.VBP").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes &
                  (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
                ++projects;
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    std::vector<std::wstring> subdirectories;
    find = FindFirstFileW((directory + L"*.").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !wcschr(data.cFileName, L'.')) {
                subdirectories.emplace_back(data.cFileName);
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    for (const std::wstring& name : subdirectories) projects += TwoEnumerationWalk(directory + name + L"\\");
    return projects;
}

// One enumeration per directory that gives both the projects and the
// subdirectories, and nothing else.
int OneEnumerationWalk(const std::wstring& directory) {
    int projects = 0;
    std::vector<std::wstring> subdirectories;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((directory + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!wcschr(data.cFileName, L'.')) subdirectories.emplace_back(data.cFileName);
            } else if (!(data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) &&
                       EndsInVbp(data.cFileName)) {
                ++projects;
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    for (const std::wstring& name : subdirectories) projects += OneEnumerationWalk(directory + name + L"\\");
    return projects;
}

// The real services with a yield that does nothing: to tell how much of the
// refresh is the queue check of the yield (a wineserver round trip under Wine).
class NoYieldServices final : public test::ForwardingServices {
public:
    void YieldToMessageLoop() override {}
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 7;

    // Removed with everything in it at the end.
    const test::TempTree scratch;
    const std::wstring& root = scratch.root();
    const std::wstring tree = root + L"tree\\";
    double started = NowMs();
    const int directories = MakeSyntheticTree(tree);
    std::printf("synthetic tree: %d directories, made in %.0f ms\n", directories, NowMs() - started);

    // The directory both catalogues list, as Dir1 would show it.
    std::wstring directory = tree;
    RealServices realServices;
    test::CatalogueHost host(realServices, [&directory] { return directory; });
    host.SetScopeQuietly(0);
    NoYieldServices noYieldServices;
    test::CatalogueHost noYieldHost(noYieldServices, [&directory] { return directory; });
    noYieldHost.SetScopeQuietly(0);

    // One of each first, so all start with a warm file-system cache.
    host.catalogue->RefreshProjectList();
    const int twoCount = TwoEnumerationWalk(tree);
    const int oneCount = OneEnumerationWalk(tree);
    std::printf("projects: refresh %d, two-enumeration walk %d, one-enumeration walk %d\n", host.list.Count(),
                twoCount, oneCount);

    std::vector<double> refreshMs;
    std::vector<double> twoMs;
    std::vector<double> oneMs;
    std::vector<double> noYieldMs;
    for (int round = 0; round < rounds; ++round) {
        started = NowMs();
        host.catalogue->RefreshProjectList();
        refreshMs.push_back(NowMs() - started);
        started = NowMs();
        TwoEnumerationWalk(tree);
        twoMs.push_back(NowMs() - started);
        started = NowMs();
        OneEnumerationWalk(tree);
        oneMs.push_back(NowMs() - started);
        started = NowMs();
        noYieldHost.catalogue->RefreshProjectList();
        noYieldMs.push_back(NowMs() - started);
    }
    const double refreshMedian = Median(refreshMs);
    const double twoMedian = Median(twoMs);
    const double oneMedian = Median(oneMs);
    const double noYieldMedian = Median(noYieldMs);
    std::printf("scope-0 refresh,        median of %d: %.1f ms\n", rounds, refreshMedian);
    std::printf("two-enumeration walk,   median of %d: %.1f ms\n", rounds, twoMedian);
    std::printf("one-enumeration walk,   median of %d: %.1f ms\n", rounds, oneMedian);
    std::printf("refresh without yields, median of %d: %.1f ms\n", rounds, noYieldMedian);
    std::printf("ratio refresh / two-enumeration walk: %.2f (target <= 0.6)\n", refreshMedian / twoMedian);
    std::printf("ratio refresh / one-enumeration walk: %.2f (target <= 1.1)\n", refreshMedian / oneMedian);
    std::printf("ratio refresh without yields / one-enumeration walk: %.2f\n", noYieldMedian / oneMedian);

    // The most entries a list was ever meant to hold. Spread over 128 directories:
    // Wine makes files in one huge directory very slowly.
    const std::wstring many = root + L"many\\";
    CreateDirectoryW(many.c_str(), nullptr);
    constexpr int kManyProjects = 32767;
    constexpr int kPerDirectory = 256;
    started = NowMs();
    for (int i = 0; i < kManyProjects; ++i) {
        const std::wstring directory = many + L"Group" + std::to_wstring(i / kPerDirectory) + L"\\";
        if (i % kPerDirectory == 0) CreateDirectoryW(directory.c_str(), nullptr);
        MakeEmptyFile(directory + L"Project" + std::to_wstring(i) + L".VBP");
    }
    std::printf("\n%d project files made in %.0f ms\n", kManyProjects, NowMs() - started);
    directory = many;
    host.SetScopeQuietly(1);
    host.SetAbsoluteQuietly(false);
    PrintMemory("before:", ReadMemory());
    started = NowMs();
    host.catalogue->RefreshProjectList();
    const double listMs = NowMs() - started;
    std::printf("scope-1 refresh listing %d projects: %.0f ms\n", host.list.Count(), listMs);
    PrintMemory("after the refresh:", ReadMemory());
    host.SetAbsoluteQuietly(true);
    started = NowMs();
    host.catalogue->ApplyDisplayMode();
    const double switchMs = NowMs() - started;
    std::printf("ApplyDisplayMode over %d entries: %.0f ms\n", host.list.Count(), switchMs);
    std::printf("ratio switch / refresh: %.2f (target <= 1.0)\n", switchMs / listMs);
    PrintMemory("after the switch:", ReadMemory());
    return 0;
}

#include "console/junit_bench.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "build_paths/build_paths.h"
#include "console/console_services.h"
#include "console/text_output.h"
#include "console/unattended_batch.h"
#include "settings/ini_value.h"
#include "settings/windows_dir_files.h"
#include "support/bench_clock.h"
#include "support/project_web.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"

namespace lumbrel {

namespace {

using bench::Median;
using bench::NowMs;

constexpr int kProjects = 3000;

}  // namespace

void MeasureJUnitReport(int rounds) {
    const test::TempTree scratch;
    bench::ProjectWebShape shape;
    shape.projects = kProjects;
    double started = NowMs();
    const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L"Tree\\"), shape);
    std::printf("project web: %zu projects, every one up to date, made in %.0f ms\n", web.projects.size(),
                NowMs() - started);
    // A builder that is found and is a program; none is started, as everything is up to date.
    const test::PreservedFile settings(test::InWindowsDirectory(kSettingsFileName));
    const test::PreservedFile vbIni(test::InWindowsDirectory(L"VB.INI"));
    test::WriteIniBytes(vbIni.path(), "[Visual Basic]\r\nvb32location=" + ToAnsi(StandinBuilderPath()) + "\r\n");

    const FileHandle nowhere(CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    TextOutput out(nowhere.get());
    TextOutput errors(nowhere.get());
    ConsoleServices services(errors);
    const std::wstring tree = scratch.Path(L"Tree");
    const std::wstring report = scratch.Path(L"report.xml");
    const std::vector<std::wstring> without = {L"/make32", tree, L"/order", L"deps", L"/changed"};
    std::vector<std::wstring> with = without;
    with.insert(with.end(), {L"/junit", report});

    std::vector<double> withoutMs;
    std::vector<double> withMs;
    bool failed = false;
    auto time = [&](const std::vector<std::wstring>& args, std::vector<double>& into) {
        const double at = NowMs();
        if (RunLumbrelBatch(args, services, out, errors) != 0) failed = true;
        into.push_back(NowMs() - at);
    };
    for (int round = 0; round < rounds; ++round) {
        // Each first in every other round, so a machine that changes speed favours neither.
        if (round % 2 == 0) {
            time(without, withoutMs);
            time(with, withMs);
        } else {
            time(with, withMs);
            time(without, withoutMs);
        }
    }
    if (failed) {
        std::printf("a run did not end with exit code 0: no figure\n");
        return;
    }
    const double withoutMedian = Median(withoutMs);
    const double withMedian = Median(withMs);
    std::printf("%d up-to-date projects without /junit, median of %d: %.0f ms\n", kProjects, rounds,
                withoutMedian);
    std::printf("%d up-to-date projects with /junit,    median of %d: %.0f ms\n", kProjects, rounds,
                withMedian);
    std::printf("ratio with / without /junit: %.2f (target <= 1.2)\n", withMedian / withoutMedian);
}

}  // namespace lumbrel

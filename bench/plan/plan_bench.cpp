// What the build plan costs against the refresh that listed the projects it
// plans. Makes a synthetic tree of 350 real-looking project files with a real
// tree's shape (see support/project_web.h), then alternates the window's
// scope-0 refresh of it with the plan of the projects it found: in dependency
// order without the up-to-date rule (target: at most 0.25 of the refresh),
// and with it, every output current so that every file is looked at (target:
// at most 1.0). Then, on a second web whose DLLs and controls are real type
// libraries that their users' references name, the plan in dependency order
// with the check of every reference against the outputs as built (what
// LumbrelBatch's /plan does) against the plan alone (target: at most 1.5).
//
//   plan_bench.exe [rounds]

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/project_search.h"
#include "catalogue/search_scope.h"
#include "plan/build_plan.h"
#include "plan/project_file.h"
#include "support/bench_clock.h"
#include "support/catalogue_host.h"
#include "support/project_web.h"
#include "support/temp_tree.h"
#include "toolkit/real_services.h"

namespace {

using namespace lumbrel;
using bench::Median;
using bench::NowMs;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 21;

    const test::TempTree scratch;
    const std::wstring tree = scratch.root() + L"web\\";
    double started = NowMs();
    const bench::ProjectWeb web = bench::MakeProjectWeb(tree, {});
    std::printf("synthetic web: %zu projects, %d references to each other's outputs, made in %.0f ms\n",
                web.projects.size(), web.references, NowMs() - started);

    RealServices services;
    test::CatalogueHost host(services, [&tree] { return tree; });
    host.SetScopeQuietly(0);
    // The list the plan gets is the one the refresh shows: the same search.
    std::vector<std::wstring> paths;
    ProjectSearch(services, tree, ScopeOfOption(0)).Run([&paths](const std::wstring& path) { paths.push_back(path); });
    host.catalogue->RefreshProjectList();
    if (paths.size() != web.projects.size() || host.list.Count() != static_cast<int>(paths.size())) {
        std::printf("the refresh found %d, the search %zu: no figure\n", host.list.Count(), paths.size());
        return 1;
    }

    const PlanOptions orderOnly{.dependencyOrder = true};
    const PlanOptions withRule{.dependencyOrder = true, .skipUpToDate = true};
    const BuildPlan plan = MakeBuildPlan(paths, withRule);
    int deepest = 0;
    size_t waiting = 0, upToDate = 0, edges = 0;
    for (const PlannedProject& project : plan.projects) {
        deepest = std::max(deepest, project.level);
        waiting += project.dependencies.empty() ? 0 : 1;
        upToDate += project.upToDate ? 1 : 0;
        edges += project.dependencies.size();
    }
    std::printf("plan: %zu projects, %zu wait on others (%zu dependencies), deepest level %d, %zu cycles, "
                "%zu up to date\n",
                plan.projects.size(), waiting, edges, deepest, plan.cycles.size(), upToDate);

    std::vector<double> refreshMs, orderMs, ruleMs, readMs;
    const auto time = [](std::vector<double>& into, auto&& work) {
        const double at = NowMs();
        work();
        into.push_back(NowMs() - at);
    };
    for (int round = 0; round < rounds; ++round) {
        // Each first in turn, so a machine that changes speed during the run favours none.
        const auto refresh = [&] { time(refreshMs, [&] { host.catalogue->RefreshProjectList(); }); };
        const auto order = [&] { time(orderMs, [&] { MakeBuildPlan(paths, orderOnly); }); };
        const auto rule = [&] { time(ruleMs, [&] { MakeBuildPlan(paths, withRule); }); };
        switch (round % 3) {
            case 0: refresh(); order(); rule(); break;
            case 1: order(); rule(); refresh(); break;
            default: rule(); refresh(); order(); break;
        }
        time(readMs, [&] {
            for (const std::wstring& path : paths) ReadProjectFile(path);
        });
    }
    const double refreshMedian = Median(refreshMs);
    const double orderMedian = Median(orderMs);
    const double ruleMedian = Median(ruleMs);
    std::printf("scope-0 refresh of the window,           median of %d: %.1f ms\n", rounds, refreshMedian);
    std::printf("plan in dependency order,                median of %d: %.1f ms\n", rounds, orderMedian);
    std::printf("plan with the up-to-date rule too,       median of %d: %.1f ms\n", rounds, ruleMedian);
    std::printf("reading the project files alone,         median of %d: %.1f ms\n", rounds, Median(readMs));
    std::printf("ratio plan / refresh:                 %.2f (target <= 0.25)\n", orderMedian / refreshMedian);
    std::printf("ratio plan with the rule / refresh:   %.2f (target <= 1.0)\n", ruleMedian / refreshMedian);

    const std::wstring libraries = scratch.root() + L"libraries\\";
    started = NowMs();
    const bench::ProjectWeb typed = bench::MakeProjectWeb(libraries, [] {
        bench::ProjectWebShape shape;
        shape.typeLibraries = true;
        return shape;
    }());
    std::printf("web with type libraries: %zu projects, %d type libraries among the outputs, made in %.0f ms\n",
                typed.projects.size(), typed.typeLibraries, NowMs() - started);
    std::vector<std::wstring> typedPaths;
    ProjectSearch(services, libraries, ScopeOfOption(0)).Run([&typedPaths](const std::wstring& path) {
        typedPaths.push_back(path);
    });
    size_t compared = 0, mismatched = 0;
    {
        const BuildPlan typedPlan = MakeBuildPlan(typedPaths, orderOnly);
        for (const PlannedProject& project : typedPlan.projects) {
            for (const CheckedReference& reference : project.libraryReferences) compared += reference.producers.size();
        }
        mismatched = MismatchesWithCurrentOutputs(typedPlan, [&](const std::wstring& output) {
                         return services.ReadTypeLibrary(output);
                     }).size();
    }
    std::printf("references compared with an output: %zu, mismatched: %zu\n", compared, mismatched);
    if (typedPaths.size() != typed.projects.size() || compared == 0 || mismatched != 0) {
        std::printf("the web is not what the figure needs: no figure\n");
        return 1;
    }
    std::vector<double> planMs, checkedMs;
    for (int round = 0; round < rounds; ++round) {
        const auto plain = [&] { time(planMs, [&] { MakeBuildPlan(typedPaths, orderOnly); }); };
        const auto checked = [&] {
            time(checkedMs, [&] {
                const BuildPlan checkedPlan = MakeBuildPlan(typedPaths, orderOnly);
                MismatchesWithCurrentOutputs(checkedPlan,
                                             [&](const std::wstring& output) { return services.ReadTypeLibrary(output); });
            });
        };
        if (round % 2 == 0) {
            plain();
            checked();
        } else {
            checked();
            plain();
        }
    }
    const double planMedian = Median(planMs);
    const double checkedMedian = Median(checkedMs);
    std::printf("plan in dependency order,                median of %d: %.1f ms\n", rounds, planMedian);
    std::printf("plan with the references checked,        median of %d: %.1f ms\n", rounds, checkedMedian);
    std::printf("ratio plan with the check / plan:     %.2f (target <= 1.5)\n", checkedMedian / planMedian);
    return 0;
}

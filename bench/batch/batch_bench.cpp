// The batch bench, in one run:
// (a) the processor time the waiting program uses, in the batch engine with
//     one lane, while the stand-in builder runs for 3 s, without and with a time limit, and while a hung builder
//     (never idle, or idle but never ending) runs into a 3 s limit, against
//     the wall time (target: at most 2 %);
// (b) 50 instant builds through MakeSelectedProjects against 50 bare
//     CreateProcess + wait of the same program (target ratio: at most 1.2);
// (c) builders at once, and (d) builders at once over a tree whose builds
//     share files: see lanes_bench.h; (e) the timeline: timeline_bench.h;
// (f) the jobs for several agents of a CI server: agents_bench.h.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch/agents_bench.h"
#include "batch/batch_engine.h"
#include "batch/lanes_bench.h"
#include "batch/timeline_bench.h"
#include "batch/stop_request.h"
#include "build_paths/build_paths.h"
#include "catalogue/project_catalogue.h"
#include "support/bench_clock.h"
#include "support/forwarding_services.h"
#include "support/temp_tree.h"
#include "toolkit/check_box.h"
#include "toolkit/disable_locks.h"
#include "toolkit/handles.h"
#include "toolkit/list_box.h"
#include "toolkit/option_group.h"
#include "toolkit/real_services.h"
#include "toolkit/status_bar.h"
#include "toolkit/status_line.h"
#include "window/batch_build.h"

namespace lumbrel {
namespace {

using bench::ProcessorSeconds;
using bench::WallSeconds;

// Writes a file into the scratch folder and gives its path.
std::wstring Write(const test::TempTree& scratch, const std::wstring& name, const std::string& content) {
    scratch.MakeFile(name, content);
    return scratch.Path(name);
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

// What the engine told of the one project of part (a).
class LastEnd final : public BatchListener {
public:
    void OnStarted(size_t) override {}
    void OnEnded(size_t, const ProjectEnd& end) override { kind = end.kind; }
    std::optional<EndKind> kind;
};

// One wait for the stand-in builder told by `behaviour`, through the batch
// engine with one lane, as both programs wait; prints its processor time
// against its wall time.
void MeasureWaitingCost(const test::TempTree& scratch, const std::wstring& builder, Services& services,
                        const char* what, const std::string& behaviour,
                        std::optional<std::uint32_t> limitSeconds) {
    // Not named *.VBP, so the catalogue of part (b) leaves it out.
    const std::wstring project = Write(scratch, L"SLOW.PRJ", behaviour);
    EngineOptions options;
    options.build.builderPath = builder;
    options.build.timeLimitSeconds = limitSeconds;
    options.lanes = 1;
    BatchProject slow;
    slow.fullPath = project;
    StopRequest stop;
    LastEnd listener;
    const double processorBefore = ProcessorSeconds();
    const double wallBefore = WallSeconds();
    BatchEngine({slow}, options, services, stop, listener).Run();
    const double wall = WallSeconds() - wallBefore;
    // The counters tick coarsely; a difference below one tick may come out as -0.
    const double processor = std::max(0.0, ProcessorSeconds() - processorBefore);
    std::printf(
        "(a) waiting for %s: %s, wall %.3f s, processor %.3f s = %.2f %% of the wall time (target <= 2 %%)\n",
        what,
        listener.kind == EndKind::TimedOut ? "ended at its limit"
        : listener.kind == EndKind::Built  ? "built"
                                           : "FAILED",
        wall, processor, 100.0 * processor / wall);
}

constexpr int kInstantBuilds = 50;

// The real services, except that every message box is answered OK at once.
class ConfirmingServices final : public test::ForwardingServices {
public:
    int ShowMessage(const std::wstring&, unsigned, const std::optional<std::wstring>&) override {
        return kAnswerOk;
    }
};

// The baseline: what starting the same builder and waiting for it costs by itself.
double BareBuilds(const std::wstring& builder, const std::vector<std::wstring>& projects) {
    const double start = WallSeconds();
    for (const std::wstring& project : projects) {
        std::wstring commandLine = L"\"" + builder + L"\" /MAKE " + project;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_MINIMIZE;
        PROCESS_INFORMATION created{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                            nullptr, nullptr, &startup, &created)) {
            std::printf("(b) the builder could not be started\n");
            return 0;
        }
        KernelHandle process(created.hProcess);
        KernelHandle thread(created.hThread);
        WaitForSingleObject(process.get(), INFINITE);
    }
    return WallSeconds() - start;
}

// The same builds through the whole batch: real controls in a hidden window,
// the catalogue of the scratch folder, every entry selected.
double BatchBuilds(const std::wstring& builder, const std::wstring& folder, int& stillSelected) {
    HWND host = CreateWindowExW(0, L"STATIC", L"batch bench", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    auto child = [host](const wchar_t* windowClass) {
        return Window(CreateWindowExW(0, windowClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host,
                                      nullptr, GetModuleHandleW(nullptr), nullptr));
    };
    ConfirmingServices services;
    DisableLocks locks;
    const bool windowReady = true;
    ListBox list;
    list.Create(host, 1, RECT{0, 0, 300, 255});
    OptionGroup scope;  // no button on: this folder only
    CheckBox absolutePaths;
    absolutePaths.Create(host, 2, RECT{0, 260, 100, 280}, L"abs");
    StatusBar bar;
    bar.Create(host, 3, RECT{0, 540, 800, 560});
    bar.AddPanel(kStatusPanelKey, 0, true);
    StatusLine status(bar, services);
    const Window drive = child(L"STATIC"), directory = child(L"STATIC"), frame = child(L"STATIC");
    const Window selectAll = child(L"BUTTON"), releaseAll = child(L"BUTTON"), exec32 = child(L"BUTTON");
    const Window exec16 = child(L"BUTTON"), stop = child(L"BUTTON");
    ProjectCatalogue catalogue(CatalogueControls{list, directory, drive, frame, scope, absolutePaths, status,
                                                 [&] { return folder; }},
                               services, locks, windowReady);
    catalogue.RefreshProjectList();
    list.view().Send(LB_SETSEL, TRUE, -1);
    SystemTaskbar taskbar;
    BatchBuild batch(
        BatchControls{list, drive, directory, selectAll, releaseAll, frame, exec32, exec16, stop, status},
        services, locks, catalogue, taskbar);

    const double start = WallSeconds();
    BatchSetup setup;
    setup.vb32Exe = builder;
    // As the window runs it: with its record.
    setup.recordFolder = folder + L"\\Records";
    batch.MakeSelectedProjects(true, setup);
    const double seconds = WallSeconds() - start;
    stillSelected = list.SelectedCount();
    DestroyWindow(host);
    return seconds;
}

void MeasureBatchOverhead(const test::TempTree& scratch, const std::wstring& builder) {
    std::vector<std::wstring> projects;
    for (int i = 0; i < kInstantBuilds; ++i) {
        projects.push_back(Write(scratch, L"P" + std::to_wstring(i) + L".VBP", "Type=Exe\r\n"));
    }
    const double bare = BareBuilds(builder, projects);
    int stillSelected = -1;
    const double batch = BatchBuilds(builder, scratch.root(), stillSelected);
    std::printf(
        "(b) %d instant builds: bare CreateProcess + wait %.3f s, MakeSelectedProjects %.3f s "
        "(%d left selected), ratio %.3f (target <= 1.2)\n",
        kInstantBuilds, bare, batch, stillSelected, batch / bare);
}

}  // namespace
}  // namespace lumbrel

int wmain(int argc, wchar_t** argv) {
    using namespace lumbrel;
    // "agents": part (f) alone, which builds nothing.
    if (argc > 1 && std::wstring(argv[1]) == L"agents") {
        MeasureAgentJobs();
        return 0;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The projects and the builder's log, removed at the end.
    const test::TempTree scratch;
    SetEnvironmentVariableW(L"LUMBREL_STANDIN_LOG", scratch.Path(L"standin.log").c_str());
    RealServices services;
    const std::wstring builder = StandinBuilderPath();
    // "lanes" or "timeline": that part alone, beside the busy loop's baseline.
    const std::wstring part = argc > 1 ? argv[1] : L"";
    MeasureBusyBaseline();
    if (part == L"lanes" || part == L"timeline") {
        part == L"lanes" ? MeasureLanes(builder) : MeasureTimeline(builder);
        return 0;
    }
    MeasureWaitingCost(scratch, builder, services, "a 3 s build, no limit", "StandinRunMs=3000\r\n",
                       std::nullopt);
    MeasureWaitingCost(scratch, builder, services, "a 3 s build, limit 60 s", "StandinRunMs=3000\r\n", 60);
    // The dearest wait: never idle, so the wait looks again every slice until the limit.
    MeasureWaitingCost(scratch, builder, services, "a never-idle builder, limit 3 s",
                       "StandinNeverIdle=1\r\nStandinNeverEnd=1\r\n", 3);
    MeasureWaitingCost(scratch, builder, services, "a builder stuck idle, limit 3 s", "StandinNeverEnd=1\r\n",
                       3);
    MeasureBatchOverhead(scratch, builder);
    MeasureLanes(builder);
    MeasureTimeline(builder);
    MeasureAgentJobs();
    return 0;
}

// Writes the timeline pages that the browser test looks at, from timeline
// data made here: a small batch of 5 projects, a tree of 350 shaped like a
// real one (4 lanes, most projects up to date, a few failures, and most of
// the last builds writing one shared file into one folder, so the sharing
// rule runs them one at a time), and a batch where everything was up to date.
// For each page it also writes what the page must show (PAGE.expect.txt):
// the failed projects with their reasons and the kinds of the chain's links,
// worked out here from the data, not from the page.
//   timeline_pages FOLDER
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_timeline.h"
#include "batch/timeline_page.h"
#include "build_paths/build_paths.h"
#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"

namespace lumbrel {
namespace {

constexpr std::uint64_t kSecond = 1'000'000;

// One build to place: what it is, how long it takes, what it needs.
struct Planned {
    std::wstring path;
    std::wstring output;
    std::uint64_t durationUs = 0;
    std::vector<size_t> dependencies;  // earlier entries of the plan
    std::wstring sharedFile;           // a file it writes that others write too
    EndKind kind = EndKind::Built;
    std::uint32_t exitCode = 0;
    std::wstring reason;
};

Planned Step(std::wstring path, std::wstring output, std::uint64_t durationUs, std::vector<size_t> dependencies = {},
             std::wstring sharedFile = {}) {
    Planned step;
    step.path = std::move(path);
    step.output = std::move(output);
    step.durationUs = durationUs;
    step.dependencies = std::move(dependencies);
    step.sharedFile = std::move(sharedFile);
    return step;
}

// A batch as the engine would run it: each build starts as soon as its
// dependencies have ended, a lane is free and no running build holds a file
// it writes, in the plan's order; what came last of the three is what held it.
struct Batch {
    std::vector<BatchProject> projects;
    BatchTimeline timeline;
};

Batch Schedule(const std::vector<Planned>& plan, int lanes, const TimelineSetup& setup) {
    Batch batch;
    batch.timeline.setup = setup;
    std::vector<std::uint64_t> laneFree(static_cast<size_t>(lanes), 0);
    std::vector<std::optional<size_t>> laneLast(static_cast<size_t>(lanes));
    std::vector<TimelineBuild> builds;  // in plan order, sorted by start at the end
    std::vector<std::pair<std::wstring, size_t>> lastWriter;
    for (size_t i = 0; i < plan.size(); ++i) {
        const Planned& step = plan[i];
        BatchProject project;
        project.fullPath = step.path;
        project.listIndex = i;
        project.dependencies = step.dependencies;
        project.outputPath = step.output;
        batch.projects.push_back(project);

        TimelineBuild build;
        build.project = i;
        std::uint64_t start = 0;
        for (size_t dependency : step.dependencies) {
            if (builds[dependency].endUs >= start) {
                start = builds[dependency].endUs;
                build.waitedFor = dependency;
                build.held = {HoldKind::Dependency, dependency, {}};
            }
        }
        const size_t lane = static_cast<size_t>(std::min_element(laneFree.begin(), laneFree.end()) - laneFree.begin());
        if (laneFree[lane] > start) {
            start = laneFree[lane];
            build.held = {HoldKind::Builder, laneLast[lane], {}};
        }
        auto writer = std::find_if(lastWriter.begin(), lastWriter.end(),
                                   [&](const auto& w) { return !step.sharedFile.empty() && w.first == step.sharedFile; });
        if (writer != lastWriter.end() && builds[writer->second].endUs > start) {
            start = builds[writer->second].endUs;
            build.held = {HoldKind::SharedFile, writer->second, step.sharedFile};
        }
        build.lane = static_cast<int>(lane) + 1;
        build.startUs = start;
        build.endUs = start + step.durationUs;
        build.ended = true;
        build.outcomeWord = RowOf(step.kind).word;
        build.kind = step.kind;
        if (step.kind != EndKind::TimedOut) build.exitCode = step.exitCode;
        build.reason = step.reason;
        laneFree[lane] = build.endUs;
        laneLast[lane] = i;
        if (!step.sharedFile.empty()) {
            if (writer == lastWriter.end()) {
                lastWriter.emplace_back(step.sharedFile, i);
            } else {
                writer->second = i;
            }
        }
        builds.push_back(build);
        batch.timeline.endUs = std::max(batch.timeline.endUs, build.endUs);
    }
    // The timeline keeps its builds in the order they started.
    std::vector<size_t> order(builds.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return builds[a].startUs < builds[b].startUs; });
    std::vector<size_t> placeOf(builds.size());
    for (size_t place = 0; place < order.size(); ++place) placeOf[order[place]] = place;
    for (size_t place = 0; place < order.size(); ++place) {
        TimelineBuild build = builds[order[place]];
        if (build.waitedFor) build.waitedFor = placeOf[*build.waitedFor];
        if (build.held.by) build.held.by = placeOf[*build.held.by];
        batch.timeline.builds.push_back(build);
    }
    batch.timeline.lanes = lanes;
    return batch;
}

void Mark(Batch& batch, const std::wstring& path, EndKind kind, std::wstring reason = {}) {
    BatchProject project;
    project.fullPath = path;
    project.listIndex = batch.projects.size();
    batch.timeline.marks.push_back({batch.projects.size(), 0, RowOf(kind).word, std::move(reason), kind});
    batch.projects.push_back(project);
}

std::vector<Planned> SmallTree() {
    const std::wstring root = L"C:\\Work\\Kiosk\\";
    std::vector<Planned> plan(5);
    plan[0] = Step(root + L"Lib\\Core.vbp", root + L"Lib\\Core.dll", 2 * kSecond);
    plan[1] = Step(root + L"Lib\\Data.vbp", root + L"Lib\\Data.dll", 3 * kSecond, {0}, L"mPublic.OBJ");
    plan[2] = Step(root + L"Lib\\Grid.ocx.vbp", root + L"Lib\\Grid.ocx", 1'500'000, {0}, L"mPublic.OBJ");
    plan[3] = Step(root + L"App\\Desk.vbp", root + L"App\\Desk.exe", 2'500'000, {1, 2});
    plan[4] = Step(root + L"App\\Report Viewer.vbp", root + L"App\\Report Viewer.exe", 1'800'000, {0});
    plan[2].kind = EndKind::Failed;
    plan[2].exitCode = 1;
    plan[2].reason = L"ｺﾝﾊﾟｲﾙ ｴﾗｰ: 変数が定義されていません (Grid.ctl 行 42)";
    return plan;
}

// A small deterministic sequence, so the tree is the same on every run.
class Sequence {
public:
    std::uint32_t Next(std::uint32_t below) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) % below;
    }

private:
    std::uint32_t state_ = 20261220;
};

// 350 projects: 167 up to date, a few not built for a failed dependency or
// for references that do not match, and the rest built on 4 lanes: common
// libraries first, then folders of controls and programs, the last 57 builds
// mostly the DLLs, OCXs and EXEs of one folder that all carry mPublic.bas.
Batch LargeTree() {
    const std::wstring root = L"C:\\Src\\Tree\\";
    const wchar_t* folders[] = {L"Common", L"Controls", L"Forms", L"Reports", L"Services", L"Tools"};
    Sequence random;
    std::vector<Planned> plan;
    for (int i = 0; i < 12; ++i) {
        const std::wstring name = L"Common" + std::to_wstring(i + 1);
        Planned step = Step(root + L"Common\\" + name + L".vbp", root + L"Common\\" + name + L".dll",
                            200'000 + random.Next(300'000));
        if (i > 0) step.dependencies = {static_cast<size_t>(random.Next(static_cast<std::uint32_t>(i)))};
        plan.push_back(step);
    }
    while (plan.size() < 169 - 57) {
        const wchar_t* folder = folders[1 + random.Next(5)];
        const std::wstring name = std::wstring(folder) + std::to_wstring(plan.size());
        Planned step = Step(root + folder + L"\\" + name + L".vbp", root + folder + L"\\" + name + L".dll",
                            60'000 + random.Next(400'000));
        step.dependencies = {random.Next(12)};
        if (plan.size() > 12 && random.Next(3) == 0) step.dependencies.push_back(12 + random.Next(static_cast<std::uint32_t>(plan.size() - 12)));
        plan.push_back(step);
    }
    // The folder that the sharing rule runs one at a time.
    for (int i = 0; i < 57; ++i) {
        const bool shared = i % 14 != 3;  // 53 of the 57
        const wchar_t* kinds[] = {L"dll", L"ocx", L"exe"};
        const std::wstring name = L"Part" + std::to_wstring(i + 1);
        const std::wstring folder = shared ? L"DLL - OCX - EXE" : L"Tools";
        Planned step = Step(root + folder + L"\\" + name + L".vbp", root + folder + L"\\" + name + L"." + kinds[i % 3],
                            50'000 + random.Next(90'000));
        step.dependencies = {random.Next(12)};
        if (shared) step.sharedFile = L"mPublic.OBJ";
        plan.push_back(step);
    }
    // The failures a night build has: compile errors, a hang, a box.
    const struct {
        size_t at;
        EndKind kind;
        std::uint32_t exitCode;
        const wchar_t* reason;
    } failures[] = {
        {20, EndKind::Failed, 1, L"ｺﾝﾊﾟｲﾙ ｴﾗｰ: ﾒｿｯﾄﾞまたはﾃﾞｰﾀ ﾒﾝﾊﾞが見つかりません (frmMain.frm 行 118)"},
        {47, EndKind::Failed, 1, L"'C:\\Src\\Tree\\Common\\Common3.dll' への参照を読み込めません"},
        {75, EndKind::TimedOut, 0, L"制限 600秒で終了させました"},
        {98, EndKind::EndedOnDialog, 0xC000013A, L"ﾀﾞｲｱﾛｸﾞ: Microsoft Visual Basic / ﾌｧｲﾙ 'Grid32.ocx' が見つかりません"},
        {150, EndKind::Failed, 1, L"ｺﾝﾊﾟｲﾙ ｴﾗｰ: ﾕｰｻﾞｰ定義型は定義されていません (clsOrder.cls 行 7)"},
    };
    for (const auto& failure : failures) {
        plan[failure.at].kind = failure.kind;
        plan[failure.at].exitCode = failure.exitCode;
        plan[failure.at].reason = failure.reason;
    }
    Batch batch = Schedule(plan, 4,
                           {root.substr(0, root.size() - 1), L"C:\\Program Files\\Microsoft Visual Studio\\VB98\\VB6.EXE",
                            4, L"依存関係の順、時間制限 600秒、ｴﾗｰ内容を記録、ﾀﾞｲｱﾛｸﾞで止まったﾋﾞﾙﾄﾞを終了、参照を確認"});
    while (batch.projects.size() < 350 - 14) {
        const wchar_t* folder = folders[random.Next(6)];
        Mark(batch, root + folder + L"\\Old" + std::to_wstring(batch.projects.size()) + L".vbp", EndKind::UpToDate);
    }
    for (int i = 0; i < 12; ++i) {
        Mark(batch, root + L"Forms\\After" + std::to_wstring(i) + L".vbp", EndKind::NotBuiltForDependency, plan[20].path);
    }
    Mark(batch, root + L"Services\\Billing.vbp", EndKind::ReferencesMismatched,
         L"Common3.dll: 参照 {5A1E7C42-0B1D-4E55-9D3B-11A7C0FFEE01} 2.0、ﾋﾞﾙﾄﾞされたのは 3.0");
    Mark(batch, root + L"Reports\\Ledger.vbp", EndKind::ReadOnlyOutput,
         L"出力ﾌｧｲﾙが読み取り専用です: C:\\Src\\Tree\\Reports\\Ledger.exe");
    return batch;
}

Batch AllUpToDate() {
    Batch batch;
    batch.timeline.setup = {L"C:\\Work\\Kiosk", L"C:\\VB\\VB6.EXE", 4, L"依存関係の順、時間制限なし"};
    for (int i = 0; i < 24; ++i) Mark(batch, L"C:\\Work\\Kiosk\\P" + std::to_wstring(i) + L".vbp", EndKind::UpToDate);
    batch.timeline.endUs = 40'000;
    return batch;
}

// What the page must show, one fact a line: "failed<TAB>path<TAB>reason" for
// each failed project, "link<TAB>kind" for each link of the chain past its first.
std::wstring Expected(const Batch& batch) {
    std::wstring lines;
    for (const TimelineBuild& build : batch.timeline.builds) {
        if (RowOf(build.kind).failed)
            lines += L"failed\t" + batch.projects[build.project].fullPath + L"\t" + build.reason + L"\n";
    }
    for (const TimelineMark& mark : batch.timeline.marks) {
        if (RowOf(mark.kind).failed) lines += L"failed\t" + batch.projects[mark.project].fullPath + L"\t" + mark.reason + L"\n";
    }
    const std::vector<size_t> chain = LongestChain(batch.timeline);
    for (size_t i = 1; i < chain.size(); ++i) {
        const TimelineHold& held = batch.timeline.builds[chain[i]].held;
        lines += held.kind == HoldKind::Dependency ? L"link\t依存\n"
                 : held.kind == HoldKind::Builder  ? L"link\tﾋﾞﾙﾀﾞ待ち\n"
                                                   : L"link\t共有ﾌｧｲﾙ: " + held.file + L"\n";
    }
    return lines;
}

bool Write(const std::wstring& folder, const wchar_t* name, const Batch& batch) {
    const std::wstring page = folder + L"\\" + name;
    return WriteTimelinePage(page + L".log", batch.timeline, batch.projects, L"batch-20261220-031500") == 0 &&
           ReplaceFileWith(page + L".expect.txt", ToUtf8(Expected(batch))) == 0;
}

}  // namespace
}  // namespace lumbrel

int main(int argc, char** argv) {
    using namespace lumbrel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: timeline_pages FOLDER\n");
        return 2;
    }
    const std::wstring folder = WindowsPathOf(argv[1]);
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::vector<Planned> small = SmallTree();
    Batch five = Schedule(small, 2,
                          {L"C:\\Work\\Kiosk", L"C:\\Program Files\\Microsoft Visual Studio\\VB98\\VB6.EXE", 2,
                           L"依存関係の順、時間制限 600秒"});
    const bool written = Write(folder, L"five", five) && Write(folder, L"tree350", LargeTree()) &&
                         Write(folder, L"uptodate", AllUpToDate());
    if (!written) {
        std::fprintf(stderr, "timeline_pages: a page could not be written\n");
        return 1;
    }
    return 0;
}

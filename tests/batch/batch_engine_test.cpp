// The batch engine without a window and without real builders: builds that a
// fake launcher ends when the engine yields, each after its own number of
// steps, so the order of starts and ends follows from the graph and the lanes
// alone, whatever the machine's speed.
#include "batch/batch_engine.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_tree.h"
#include "support/test_services.h"
#include "toolkit/handles.h"

namespace lumbrel {
namespace {

// Writes the file anew, written on the first of January of that year: a
// control and its cache older or newer than each other, whatever the clock.
void WriteDatedFile(const std::wstring& path, WORD year) {
    SYSTEMTIME at{year, 1, 0, 1, 0, 0, 0, 0};
    FILETIME time{};
    SystemTimeToFileTime(&at, &time);
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
}

using Texts = std::vector<std::string>;

struct FakeProject {
    std::string name = {};
    std::vector<size_t> dependencies = {};
    unsigned exitCode = 0;
    int steps = 1;  // yields from its start to its end; 0: never ends by itself
    bool upToDate = false;
    bool cannotStart = false;
    std::optional<size_t> cycle = std::nullopt;
};

FakeProject InCycle(FakeProject project, size_t cycle = 0) {
    project.cycle = cycle;
    return project;
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Builds that end when the engine yields: at each yield the clock jumps to
// the next end among the running builds, and every build due by then ends.
class FakeLauncher final : public BuildLauncher {
public:
    explicit FakeLauncher(const std::vector<FakeProject>& projects) {
        for (const FakeProject& project : projects) byName_.emplace(project.name, project);
    }

    std::unique_ptr<LaunchedBuild> Launch(const std::wstring& fullPath) override {
        const FakeProject& project = byName_.at(Narrow(fullPath));
        starts.push_back(project.name);
        auto build = std::make_unique<Build>(*this, project, now_);
        processIds[project.name] = nextProcessId_++;
        build->processId = processIds[project.name];
        if (!project.cannotStart) {
            running_.push_back(build.get());
            mostAtOnce = std::max(mostAtOnce, static_cast<int>(running_.size()));
        }
        return build;
    }

    void Advance() {
        int next = -1;
        for (const Build* build : running_) {
            if (!build->signalled && build->endsAt > 0 && (next < 0 || build->endsAt < next))
                next = build->endsAt;
        }
        if (next < 0) return;
        now_ = next;
        for (Build* build : running_) {
            if (!build->signalled && build->endsAt > 0 && build->endsAt <= now_) build->Signal();
        }
    }

    Texts starts;
    Texts ended;  // "name code" for each End the engine called
    int mostAtOnce = 0;
    // Builds that never turn idle, so the engine looks again every slice: then
    // one that ends while another goes on is seen without a wake of its own.
    bool neverIdle = false;
    // Each started build's process id.
    std::map<std::string, std::uint32_t> processIds;
    // The builds whose processor time grows at each look; the others' stays as it is.
    std::vector<std::string> busy;

private:
    struct Build final : LaunchedBuild {
        Build(FakeLauncher& owner, const FakeProject& project, int now)
            : owner(owner),
              project(project),
              endsAt(project.steps > 0 ? now + project.steps : 0),
              event(project.cannotStart ? nullptr : CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
        ~Build() override { owner.Forget(this); }
        void Signal() {
            signalled = true;
            SetEvent(event.get());
        }
        HANDLE Waitable() const override { return event.get(); }
        bool PollIdle() override { return !owner.neverIdle; }
        void End(std::uint32_t code) override {
            owner.ended.push_back(project.name + " " + std::to_string(code));
            endedWith = code;
            Signal();
        }
        std::vector<std::uint32_t> ProcessIds() const override { return {processId}; }
        std::optional<std::uint64_t> ProcessorTime() const override {
            if (std::find(owner.busy.begin(), owner.busy.end(), project.name) != owner.busy.end())
                return ++processorTime;
            return processorTime;
        }
        ProjectBuild Collect(bool timedOut) override {
            ProjectBuild build;
            if (timedOut) {
                build.outcome = BuildOutcome::TimedOut;
            } else if (!project.cannotStart) {
                build.exitCode = endedWith.value_or(project.exitCode);
                build.outcome = *build.exitCode == 0 ? BuildOutcome::Built : BuildOutcome::Failed;
            }
            return build;
        }

        FakeLauncher& owner;
        FakeProject project;
        int endsAt;
        KernelHandle event;
        bool signalled = false;
        std::optional<std::uint32_t> endedWith;
        std::uint32_t processId = 0;
        mutable std::uint64_t processorTime = 40000;
    };

    void Forget(const Build* build) {
        running_.erase(std::remove(running_.begin(), running_.end(), build), running_.end());
    }

    std::map<std::string, FakeProject> byName_;
    std::vector<Build*> running_;
    int now_ = 0;
    std::uint32_t nextProcessId_ = 1000;
};

// Every event as one text, in order: "start A", "built A", "failed B",
// "timed out B", "not built C for B", "up to date D", "not run E", "interrupted F".
class LoggingListener final : public BatchListener {
public:
    explicit LoggingListener(const std::vector<FakeProject>& projects) : projects_(projects) {}

    void OnHeld(size_t project, const StartHold& hold) override {
        std::string& text = holds[projects_[project].name];
        switch (hold.kind) {
            case StartHold::Kind::None: text = "none"; break;
            case StartHold::Kind::Dependency: text = "dependency " + projects_[hold.by].name; break;
            case StartHold::Kind::Builder: text = "builder " + projects_[hold.by].name; break;
            case StartHold::Kind::SharedFile:
                text = "file " + projects_[hold.by].name + " " + Narrow(hold.file);
                break;
        }
        heldJustNow = project;
    }
    void OnStarted(size_t project) override {
        if (heldJustNow != project) heldRightBeforeEachStart = false;
        heldJustNow.reset();
        Log("start", project);
    }
    void OnEnded(size_t project, const ProjectEnd& end) override {
        switch (end.kind) {
            case EndKind::UpToDate:
                Log("up to date", project);
                return;
            case EndKind::NotBuiltForDependency:
                Log("not built", project);
                log.back() += " for " + projects_[*end.dependency].name;
                return;
            case EndKind::ReferencesMismatched:
                Log("mismatched", project);
                for (const ReferenceMismatch& mismatch : end.mismatches)
                    log.back() +=
                        " " + Narrow(mismatch.output) + ":" + Narrow(mismatch.written) + "/" + Narrow(mismatch.built);
                return;
            case EndKind::NotRun:
                Log("not run", project);
                return;
            case EndKind::Interrupted:
                Log("interrupted", project);
                return;
            default:
                break;
        }
        const EndColumn column = RowOf(end.kind).column;
        Log(column == EndColumn::Built ? "built" : column == EndColumn::TimedOut ? "timed out" : "failed", project);
        if (end.kind == EndKind::OutputNotWritten) log.back() += " stale";
        if (end.kind == EndKind::ReadOnlyOutput) log.back() += " read-only";
        if (end.kind == EndKind::OutputIsFolder) log.back() += " folder";
        if (end.kind == EndKind::EndedOnDialog) log.back() += " on a box";
        if (end.kind == EndKind::ArtifactMissing) log.back() += " missing " + Narrow(end.file);
        if (end.kind == EndKind::RegistrationFailed)
            log.back() += " unregistered " + Narrow(end.file) + " (" + Narrow(end.systemReason) + ")";
        if (!end.build.windowText.empty()) windowTexts[projects_[project].name] = end.build.windowText;
    }
    void OnProgress(const BatchProgress& progress) override { lastProgress = progress; }
    void OnBuildersEnded(size_t count) override { log.push_back("ended " + std::to_string(count)); }
    void OnBuildNotesGivenUp(const std::wstring&) override { log.push_back("notes given up"); }

    Texts log;
    BatchProgress lastProgress;
    std::map<std::string, std::wstring> windowTexts;
    // Per started project: what held it back ("none", "dependency A", "builder A", "file A path").
    std::map<std::string, std::string> holds;
    bool heldRightBeforeEachStart = true;
    std::optional<size_t> heldJustNow;

private:
    void Log(const char* what, size_t project) {
        log.push_back(std::string(what) + " " + projects_[project].name);
    }
    const std::vector<FakeProject>& projects_;
};

class BatchEngineTest : public testing::Test {
protected:
    BatchEnd Run(const std::vector<FakeProject>& fakes, int lanes, EngineOptions options = {}) {
        std::vector<BatchProject> projects;
        for (size_t i = 0; i < fakes.size(); ++i) {
            BatchProject project;
            project.fullPath = std::wstring(fakes[i].name.begin(), fakes[i].name.end());
            project.listIndex = i;
            project.dependencies = fakes[i].dependencies;
            project.upToDate = fakes[i].upToDate;
            project.cycle = fakes[i].cycle;
            if (outputs.count(i)) project.outputPath = outputs[i];
            if (writes.count(i)) {
                project.sharedWrites = writes[i];
                for (std::uint32_t file : writes[i]) project.sharedFiles.push_back(FileNamed(file));
            }
            if (loads.count(i)) project.controlsLoaded = loads[i];
            if (outsideLoads.count(i)) {
                project.outsideControls = outsideLoads[i];
                for (size_t control : outsideLoads[i]) project.outsideControlFiles.push_back(outsideFiles[control]);
            }
            if (references.count(i)) project.libraryReferences = references[i];
            if (fromOtherJobs.count(i)) project.outputsFromOtherJobs = fromOtherJobs[i];
            if (unregistered.count(i)) std::tie(project.unregisteredOutput, project.registrationError) = unregistered[i];
            projects.push_back(std::move(project));
        }
        // The chains as the plan gives them, from the same dependencies.
        std::vector<std::vector<size_t>> dependencies;
        for (const FakeProject& fake : fakes) dependencies.push_back(fake.dependencies);
        const std::vector<int> chains = LongestChains(dependencies);
        for (size_t i = 0; i < projects.size(); ++i) projects[i].chain = chains[i];
        launcher = std::make_unique<FakeLauncher>(fakes);
        launcher->neverIdle = buildersNeverIdle;
        listener = std::make_unique<LoggingListener>(fakes);
        if (atStart) atStart();
        options.lanes = lanes;
        services.yields = 0;
        services.onYield = [this](int number) {
            if (atYield) atYield(number);
            launcher->Advance();
        };
        engine = std::make_unique<BatchEngine>(projects, options, services, stop, *listener, launcher.get());
        return engine->Run();
    }
    // The names that had the given kind of event, in order.
    Texts Named(const std::string& kind) const {
        Texts names;
        for (const std::string& line : listener->log)
            if (line.starts_with(kind + " "))
                names.push_back(line.substr(kind.size() + 1, line.find(" for ") - kind.size() - 1));
        return names;
    }

    // The path the test's plan gives its file of that number.
    static std::wstring FileNamed(std::uint32_t file) { return L"C:\\bin\\m" + std::to_wstring(file) + L".OBJ"; }

    test::TestServices services;
    StopRequest stop;
    std::map<size_t, std::wstring> outputs;
    std::map<size_t, std::vector<std::uint32_t>> writes;  // the plan's numbers of shared files
    std::map<size_t, std::vector<size_t>> loads;          // the controls each loads
    std::map<size_t, std::vector<size_t>> outsideLoads;   // the controls outside the batch each loads
    std::vector<std::wstring> outsideFiles;               // their files, by number
    bool buildersNeverIdle = false;
    std::map<size_t, std::vector<CheckedReference>> references;
    std::map<size_t, std::vector<std::wstring>> fromOtherJobs;  // /only: outputs other jobs build
    std::map<size_t, std::pair<std::wstring, std::wstring>> unregistered;  // /register: the output, the reason
    std::function<void(int)> atYield;
    // Run once the launcher is made, before the batch starts.
    std::function<void()> atStart;
    std::unique_ptr<FakeLauncher> launcher;
    std::unique_ptr<LoggingListener> listener;
    std::unique_ptr<BatchEngine> engine;
};

// One lane in the list's order is the serial batch: each project started,
// ended, then the next, a failure changing nothing for the others.
TEST_F(BatchEngineTest, OneLaneBuildsOneAfterAnotherInTheBatchsOrder) {
    EXPECT_EQ(Run({{"A"}, {.name = "B", .exitCode = 1}, {.name = "C", .steps = 3}}, 1), BatchEnd::Completed);

    EXPECT_EQ(listener->log, (Texts{"start A", "built A", "start B", "failed B", "start C", "built C"}));
    EXPECT_EQ(launcher->mostAtOnce, 1);
    EXPECT_EQ(listener->lastProgress.done, 3u);
    EXPECT_EQ(listener->lastProgress.running, 0u);
    EXPECT_EQ(listener->lastProgress.failed, 1u);
}

enum class Order { List, Dependencies };

struct GraphCase {
    const char* name;
    std::vector<FakeProject> projects;
    int lanes;
    Order order;
    Texts starts;    // in the order the builders started
    Texts notBuilt;  // for a dependency that did not build
    int mostAtOnce;
};

void PrintTo(const GraphCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchEngineGraphs : public BatchEngineTest, public testing::WithParamInterface<GraphCase> {};

TEST_P(BatchEngineGraphs, StartInDependencyAndChainOrderAndSkipWhatWaitsOnAFailure) {
    const GraphCase& c = GetParam();
    EngineOptions options;
    options.dependencyOrder = c.order == Order::Dependencies;
    Run(c.projects, c.lanes, options);

    EXPECT_EQ(launcher->starts, c.starts);
    EXPECT_EQ(Named("not built"), c.notBuilt);
    EXPECT_EQ(launcher->mostAtOnce, c.mostAtOnce);
    // Nothing started before every project it waits on had ended; with one
    // lane, a project placed before one it uses is built at its place.
    for (size_t i = 0; i < c.projects.size(); ++i) {
        const auto start =
            std::find(listener->log.begin(), listener->log.end(), "start " + c.projects[i].name);
        if (start == listener->log.end()) continue;
        for (size_t dependency : c.projects[i].dependencies) {
            if (c.lanes == 1 && dependency > i) continue;
            const auto ended = std::find_if(
                listener->log.begin(), listener->log.end(),
                [&](const std::string& line) { return line == "built " + c.projects[dependency].name; });
            EXPECT_LT(ended, start) << c.projects[i].name << " started before "
                                    << c.projects[dependency].name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchEngineGraphs,
    testing::Values(
        // Four lanes over six that wait on nothing: four at once, in list order.
        GraphCase{"Independent",
                  {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"F"}},
                  4,
                  Order::List,
                  {"A", "B", "C", "D", "E", "F"},
                  {},
                  4},
        // A diamond: the two in the middle side by side, the top after both.
        GraphCase{"Diamond",
                  {{"A"}, {"B", {0}}, {"C", {0}}, {"D", {1, 2}}},
                  2,
                  Order::Dependencies,
                  {"A", "B", "C", "D"},
                  {},
                  2},
        // The head of the longest chain first, then list order: P1 before X,
        // and P2 (one waits on it) before Y.
        GraphCase{"LongestChainFirst",
                  {{"X"}, {"Y"}, {"P1"}, {"P2", {2}}, {"P3", {3}}},
                  2,
                  Order::Dependencies,
                  {"P1", "X", "P2", "Y", "P3"},
                  {},
                  2},
        // The list's order with the same graph: the ready ones in list order.
        GraphCase{"ListOrderTakesTheReadyInListOrder",
                  {{"X"}, {"Y"}, {"P1"}, {"P2", {2}}, {"P3", {3}}},
                  2,
                  Order::List,
                  {"X", "Y", "P1", "P2", "P3"},
                  {},
                  2},
        // A failed DLL: what waits on it, directly or not, is not built; the rest goes on.
        GraphCase{"FailureLeavesItsDependentsOnly",
                  {{.name = "Dll", .exitCode = 1}, {"App", {0}}, {"Plugin", {1}}, {"Other"}, {"Tool", {3}}},
                  2,
                  Order::Dependencies,
                  {"Dll", "Other", "Tool"},
                  {"App", "Plugin"},
                  2},
        // A builder that cannot start is a failure like any other.
        GraphCase{"CannotStart",
                  {{.name = "Dll", .cannotStart = true}, {"App", {0}}, {"Other"}},
                  1,
                  Order::Dependencies,
                  {"Dll", "Other"},
                  {"App"},
                  1},
        // One lane in dependency order: the batch's order, whatever the chains.
        GraphCase{"OneLaneKeepsTheOrder",
                  {{"X"}, {"P1"}, {"P2", {1}}, {"P3", {2}}},
                  1,
                  Order::Dependencies,
                  {"X", "P1", "P2", "P3"},
                  {},
                  1},
        // Lanes in the list's order: App, listed first, waits for the DLL
        // listed after it, and is not built when that fails.
        GraphCase{"LanesInListOrderWaitForALaterDll",
                  {{"App", {2}}, {"Report", {3}}, {"Dll"}, {.name = "Bad", .exitCode = 1}, {"Tool"}},
                  2,
                  Order::List,
                  {"Dll", "Bad", "App", "Tool"},
                  {"Report"},
                  2},
        // One lane in the list's order builds each at its place: App before
        // the DLL it uses, against that DLL as it is; only a failure placed
        // before a project keeps it from being built.
        GraphCase{
            "OneLaneInListOrderBuildsEachAtItsPlace",
            {{"App", {1}}, {.name = "Dll", .exitCode = 1}, {.name = "Lib", .exitCode = 1}, {"Tool", {2}}},
            1,
            Order::List,
            {"App", "Dll", "Lib"},
            {"Tool"},
            1},
        // A five-member cycle with lanes to spare: its members one at a time
        // (E keeps its edge to A, the earlier member), the other project beside them.
        GraphCase{
            "CycleMembersOneAtATime",
            {InCycle({"A"}), InCycle({"B"}), InCycle({"C"}), InCycle({"D"}), InCycle({"E", {0}}), {"F"}},
            4,
            Order::Dependencies,
            {"A", "F", "B", "C", "D", "E"},
            {},
            2},
        // The cycle in list order even when its first member waits on another
        // project and a later one could start at once.
        GraphCase{"CycleMembersInListOrder",
                  {{.name = "X", .steps = 3}, InCycle({"A", {0}}), InCycle({"B"}), InCycle({"C", {1}})},
                  4,
                  Order::List,
                  {"X", "A", "B", "C"},
                  {},
                  1}),
    [](const testing::TestParamInfo<GraphCase>& info) { return std::string(info.param.name); });

// Builds that write a file in common never run at once: the one that shares
// waits, and the next ready project of the order that shares nothing with
// it takes the lane. Of the
// loaders of a control built in this batch, one runs alone until one has
// ended (a failure too: it loaded the control); one lane is the batch's order.
TEST_F(BatchEngineTest, BuildsThatWriteAFileInCommonNeverRunAtOnce) {
    struct Case {
        const char* name;
        std::vector<FakeProject> projects;
        std::map<size_t, std::vector<std::uint32_t>> writes;
        std::map<size_t, std::vector<size_t>> loads;
        int lanes;
        Texts log;
    };
    const Case cases[] = {
        {"a shared file waits, the ones behind it start",
         {{.name = "A", .steps = 2}, {"B"}, {"C"}, {"D"}},
         {{0, {3, 7}}, {1, {7}}, {2, {3}}, {3, {5}}},
         {},
         4,
         {"start A", "start D", "built A", "built D", "start B", "start C", "built B", "built C"}},
        {"a waiting project keeps its turn: what shares a file with it waits too",
         {{"R", {}, 0, 2}, {"K"}, {"S", {}, 0, 3}, {"T"}},
         {{0, {0}}, {1, {0, 1}}, {2, {1}}},
         {},
         2,
         {"start R", "start T", "built R", "built T", "start K", "built K", "start S", "built S"}},
        {"a ring of shared files ends with every build",
         {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}},
         {{0, {0, 1}}, {1, {1, 2}}, {2, {0, 2}}, {3, {0}}, {4, {1}}},
         {},
         3,
         {"start A", "built A", "start B", "built B", "start C", "start E", "built C", "built E", "start D",
          "built D"}},
        {"the longest chain first, then the first that shares nothing",
         {{.name = "X", .steps = 1}, {.name = "P1", .steps = 2}, {"P2", {1}}, {"Y"}},
         {{0, {0}}, {1, {0}}, {2, {1}}, {3, {1}}},
         {},
         2,
         {"start P1", "start Y", "built P1", "built Y", "start X", "start P2", "built X", "built P2"}},
        {"a control whose file is not known: its users one at a time",
         {{"Gauge"},
          {.name = "U1", .dependencies = {0}, .exitCode = 1, .steps = 2},
          {"U2", {0}},
          {.name = "Other", .steps = 2}},
         {},
         {{1, {0}}, {2, {0}}},
         4,
         {"start Gauge", "start Other", "built Gauge", "built Other", "start U1", "failed U1", "start U2",
          "built U2"}},
        {"one lane: the batch's order",
         {{"A"}, {"B"}, {"C"}},
         {{0, {0}}, {1, {1}}, {2, {0}}},
         {},
         1,
         {"start A", "built A", "start B", "built B", "start C", "built C"}},
    };
    buildersNeverIdle = true;  // builds of different lengths side by side
    EngineOptions options;
    options.dependencyOrder = true;  // where the longest chain goes first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writes = c.writes;
        loads = c.loads;
        EXPECT_EQ(Run(c.projects, c.lanes, options), BatchEnd::Completed);
        EXPECT_EQ(listener->log, c.log);
    }
}

// Right before each start the listener hears what held the build back last:
// the dependency that ended last, the build whose end freed a lane, the
// running build that writes a file in common (with its path), the loader
// writing a control's cache, or nothing.
TEST_F(BatchEngineTest, EachStartIsToldWhatHeldItBack) {
    struct Case {
        const char* name;
        std::vector<FakeProject> projects;
        std::map<size_t, std::vector<std::uint32_t>> writes;
        std::map<size_t, std::vector<size_t>> loads;
        int lanes;
        std::map<std::string, std::string> holds;
    };
    const Case cases[] = {
        // The fake's clock jumps to the next end at every yield, the one
        // between two starts of a pass too: A has ended before B starts.
        {"two lanes",
         {{"A", {}, 0, 3}, {"D"}, {"C", {3}}, {"B"}, {"E"}, {"F", {2, 3}}},
         {{0, {4}}, {1, {4}}},
         {},
         2,
         {{"A", "none"},
          {"D", "file A C:\\bin\\m4.OBJ"},
          {"C", "dependency B"},
          {"B", "none"},
          {"E", "builder D"},
          {"F", "dependency C"}}},
        {"one lane", {{"A"}, {"B"}, {"C", {0}}}, {}, {}, 1,
         {{"A", "none"}, {"B", "builder A"}, {"C", "builder B"}}},
        {"the loader that writes a new control's cache",
         {{"Gauge"}, {"U1", {0}, 0, 2}, {"U2", {0}}},
         {},
         {{1, {0}}, {2, {0}}},
         4,
         {{"Gauge", "none"}, {"U1", "dependency Gauge"}, {"U2", "file U1 C:\\bin\\Gauge.oca"}}},
        {"a cycle's member after the one before it",
         {InCycle({"A", {}, 0, 2}), InCycle({"B"})}, {}, {}, 2, {{"A", "none"}, {"B", "dependency A"}}},
    };
    buildersNeverIdle = true;
    outputs = {{0, L"C:\\bin\\Gauge.ocx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writes = c.writes;
        loads = c.loads;
        EXPECT_EQ(Run(c.projects, c.lanes), BatchEnd::Completed);
        EXPECT_EQ(listener->holds, c.holds) << testing::PrintToString(listener->log);
        EXPECT_TRUE(listener->heldRightBeforeEachStart);
    }
}

// With more than one lane a project that needs no builder is decided as soon
// as it is ready, while every lane is taken: the up-to-date one at the start,
// the one whose dependency failed as soon as that has ended.
TEST_F(BatchEngineTest, WithLanesWhatNeedsNoBuilderIsDecidedAtOnce) {
    Run({{"X", {}, 1}, {"A", {}, 0, 5}, {"B", {}, 0, 5}, {"C", {}, 0, 5}, {"Dep", {0}}, {"U", {}, 0, 1, true}}, 2);

    EXPECT_EQ(listener->log, (Texts{"start X", "start A", "up to date U", "failed X", "built A", "start B",
                                    "start C", "not built Dep for X", "built B", "built C"}));
}

// A control's users run side by side only once its cache (NAME.oca) is beside
// it and not older than it; until then one at a time, none beside the one
// that writes it, and a user that ends without writing it leaves the next one
// alone again. The fake builds write nothing: the test writes the cache while
// the case's writer runs, and the control while it builds.
TEST_F(BatchEngineTest, AControlsUsersRunOneAtATimeUntilItsCacheIsWritten) {
    struct Case {
        const char* name;
        bool controlUpToDate;
        bool cacheThere;     // before the batch, as old as the control
        const char* writer;  // the user whose build writes the cache
        Texts log;
    };
    const Case cases[] = {
        {"no cache: the first user alone", true, false, "U1",
         {"up to date Gauge", "start U1", "built U1", "start U2", "start U3", "start U4", "start U5", "built U2",
          "built U3", "built U4", "built U5"}},
        {"a user that ended without writing it", true, false, "U2",
         {"up to date Gauge", "start U1", "built U1", "start U2", "built U2", "start U3", "start U4", "start U5",
          "built U3", "built U4", "built U5"}},
        {"the cache there: all together", true, true, "",
         {"up to date Gauge", "start U1", "start U2", "start U3", "start U4", "built U1", "built U2", "built U3",
          "built U4", "start U5", "built U5"}},
        {"built in the batch: the cache from before is older", false, true, "U1",
         {"start Gauge", "built Gauge", "start U1", "built U1", "start U2", "start U3", "start U4", "start U5",
          "built U2", "built U3", "built U4", "built U5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        const std::wstring control = tree.Path(L"bin\\Gauge.ocx");
        const std::wstring cache = tree.Path(L"bin\\Gauge.oca");
        tree.MakeFile(L"bin\\readme.txt", "x");
        WriteDatedFile(control, 2001);
        if (c.cacheThere) WriteDatedFile(cache, 2001);
        bool controlBuilt = false, cacheWritten = false;
        atYield = [&](int) {
            const auto started = [&](const char* name) {
                return std::find(launcher->starts.begin(), launcher->starts.end(), name) != launcher->starts.end();
            };
            if (!controlBuilt && started("Gauge")) {
                WriteDatedFile(control, 2030);
                controlBuilt = true;
            }
            if (!cacheWritten && *c.writer && started(c.writer)) {
                WriteDatedFile(cache, 2031);
                cacheWritten = true;
            }
        };
        outputs = {{0, control}};
        loads = {{1, {0}}, {2, {0}}, {3, {0}}, {4, {0}}, {5, {0}}};
        EXPECT_EQ(Run({{.name = "Gauge", .upToDate = c.controlUpToDate}, {"U1", {0}}, {"U2", {0}}, {"U3", {0}},
                       {"U4", {0}}, {"U5", {0}}},
                      4),
                  BatchEnd::Completed);
        EXPECT_EQ(listener->log, c.log);
    }
}

// A control that no project of the batch builds, known only by the users'
// Object= lines, is as one left up to date: on a fresh machine its cache is
// missing, and its users run one at a time until one of them has written it.
TEST_F(BatchEngineTest, TheUsersOfAControlOutsideTheBatchWaitForItsCacheToo) {
    struct Case {
        const char* name;
        WORD cacheYear;  // its year before the batch (the control is of 2001); 0: no cache
        const char* writer;     // the user whose build writes the cache
        Texts log;
    };
    const Case cases[] = {
        {"no cache: the first user alone", 0, "U1",
         {"start U1", "built U1", "start U2", "start U3", "start U4", "start U5", "built U2", "built U3", "built U4",
          "built U5"}},
        {"a user that ended without writing it", 0, "U2",
         {"start U1", "built U1", "start U2", "built U2", "start U3", "start U4", "start U5", "built U3", "built U4",
          "built U5"}},
        {"an older cache: written again by the first", 1999, "U1",
         {"start U1", "built U1", "start U2", "start U3", "start U4", "start U5", "built U2", "built U3", "built U4",
          "built U5"}},
        {"a newer cache: all together", 2002, "",
         {"start U1", "start U2", "start U3", "start U4", "built U1", "built U2", "built U3", "built U4", "start U5",
          "built U5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        const std::wstring control = tree.Path(L"sys\\Grid.ocx");
        const std::wstring cache = tree.Path(L"sys\\Grid.oca");
        tree.MakeFile(L"sys\\readme.txt", "x");
        WriteDatedFile(control, 2001);
        if (c.cacheYear) WriteDatedFile(cache, c.cacheYear);
        bool cacheWritten = false;
        atYield = [&](int) {
            if (!cacheWritten && *c.writer &&
                std::find(launcher->starts.begin(), launcher->starts.end(), c.writer) != launcher->starts.end()) {
                WriteDatedFile(cache, 2031);
                cacheWritten = true;
            }
        };
        outsideFiles = {control};
        outsideLoads = {{0, {0}}, {1, {0}}, {2, {0}}, {3, {0}}, {4, {0}}};
        EXPECT_EQ(Run({{"U1"}, {"U2"}, {"U3"}, {"U4"}, {"U5"}}, 4), BatchEnd::Completed);
        EXPECT_EQ(listener->log, c.log);
    }
}

// With one lane everything is told at its turn, the skipped ones too.
TEST_F(BatchEngineTest, UpToDateAndNotBuiltAreToldAtTheirTurnWithoutABuilder) {
    Run({{.name = "Lib", .upToDate = true},
         {.name = "Dll", .exitCode = 1},
         {"App", {1}},
         {.name = "Tool", .dependencies = {0}, .upToDate = true},
         {"Last"}},
        1);

    EXPECT_EQ(listener->log, (Texts{"up to date Lib", "start Dll", "failed Dll", "not built App for Dll",
                                    "up to date Tool", "start Last", "built Last"}));
    EXPECT_EQ(listener->lastProgress.done, 5u);
}

// Stop: nothing starts after it, the running builds end by themselves and are
// reported, the rest are not run. A second stop ends every running builder.
TEST_F(BatchEngineTest, AStopStartsNothingMoreAndASecondEndsTheRunningBuilders) {
    struct Case {
        const char* name;
        bool second;
        Texts log;
        Texts ended;
    };
    const Case cases[] = {
        {"first", false, {"start A", "start B", "built A", "built B", "not run C", "not run D"}, {}},
        {"second",
         true,
         {"start A", "start B", "failed A", "failed B", "ended 2", "not run C", "not run D"},
         {"A 3221225786", "B 3221225786"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop.Clear();
        // At the wait's first yield, once both run.
        atYield = [&](int number) {
            if (number != 2) return;
            stop.Request();
            if (c.second) stop.EndRunning();
        };
        const int steps = c.second ? 0 : 2;  // with the second press, builds that never end by themselves
        EXPECT_EQ(Run({{.name = "A", .steps = steps}, {.name = "B", .steps = steps}, {"C"}, {"D"}}, 2),
                  BatchEnd::Stopped);
        EXPECT_EQ(listener->log, c.log);
        EXPECT_EQ(launcher->ended, c.ended);
    }
}

// After a stop, what waits on a failure is not built, as it would not have
// been without the stop; the rest is not run.
TEST_F(BatchEngineTest, AfterAStopWhatWaitsOnAFailureIsNotBuiltAndTheRestNotRun) {
    atYield = [&](int number) {
        if (number == 2) stop.Request();  // while Other runs, after Dll failed
    };
    EXPECT_EQ(Run({{.name = "Dll", .exitCode = 1},
                   {.name = "Other", .steps = 2},
                   {"App", {0}},
                   {"Plugin", {2}},
                   {"Tool"}},
                  1),
              BatchEnd::Stopped);

    EXPECT_EQ(listener->log, (Texts{"start Dll", "failed Dll", "start Other", "built Other",
                                    "not built App for Dll", "not built Plugin for App", "not run Tool"}));
    EXPECT_EQ(listener->lastProgress.done, 4u);
    EXPECT_EQ(listener->lastProgress.failed, 1u);
}

// Projects that end without a builder running (it cannot start, or they are
// up to date) let the window's messages through between any two, and a stop
// or a WM_QUIT met there is heard at once. The first still comes before any yield.
TEST_F(BatchEngineTest, BetweenProjectsThatNeedNoWaitTheEngineYieldsAndHearsAStop) {
    struct Case {
        const char* name;
        bool cannotStart;
        bool quit;
        BatchEnd end;
        Texts log;
    };
    const Case cases[] = {
        {"cannot start",
         true,
         false,
         BatchEnd::Stopped,
         {"start A", "failed A", "start B", "failed B", "not run C", "not run D"}},
        {"up to date",
         false,
         false,
         BatchEnd::Stopped,
         {"up to date A", "up to date B", "not run C", "not run D"}},
        {"WM_QUIT",
         true,
         true,
         BatchEnd::Quit,
         {"start A", "failed A", "start B", "failed B", "not run C", "not run D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop.Clear();
        size_t toldAtFirstYield = 0;
        atYield = [&](int number) {
            if (number == 1) toldAtFirstYield = listener->log.size();
            if (number != 2) return;
            if (c.quit) {
                PostQuitMessage(3);
            } else {
                stop.Request();
            }
        };
        const bool upToDate = !c.cannotStart;
        std::vector<FakeProject> projects;
        for (const char* name : {"A", "B", "C", "D"})
            projects.push_back({.name = name, .upToDate = upToDate, .cannotStart = c.cannotStart});
        EXPECT_EQ(Run(projects, 2), c.end);
        EXPECT_EQ(listener->log, c.log);
        EXPECT_EQ(toldAtFirstYield, c.cannotStart ? 2u : 1u)
            << "the first project was not told before the first yield";
        MSG message{};
        EXPECT_EQ(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, c.quit);
    }
}

// Each build's limit counts from its own start, by the services' clock.
TEST_F(BatchEngineTest, ABuildPastItsLimitIsEndedAndTheOthersGoOn) {
    services.clock = 1000;
    atYield = [&](int number) {
        if (number == 1) *services.clock += 1500;
    };
    EngineOptions options;
    options.build.timeLimitSeconds = 1;
    Run({{.name = "Hangs", .steps = 0}, {"Next", {0}}, {"Other"}}, 2, options);

    EXPECT_EQ(launcher->ended, Texts{"Hangs 1"});
    EXPECT_EQ(Named("timed out"), Texts{"Hangs"});
    EXPECT_EQ(Named("not built"), Texts{"Next"});
    EXPECT_EQ(Named("built"), Texts{"Other"});
}

// Exit code 0 with the output older than the build's start is a failure; a
// fresh output or none known is judged by the exit code.
// The build-state file's lock held by something else: the batch waits for it
// once, says so once and builds on, noting nothing; with it free, every good
// build is in the file by the batch's end, however close together they ended.
TEST_F(BatchEngineTest, ABuildStateLockNotTakenIsSaidOnceAndTheBatchGoesOn) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "the lock held" : "the lock free");
        test::TempTree tree;
        std::vector<FakeProject> fakes;
        for (size_t i = 0; i < 3; ++i) {
            const std::wstring name(1, L"ABC"[i]);
            tree.MakeFile(name + L".vbp", "Type=Exe\r\n");
            fakes.emplace_back(Narrow(tree.Path(name + L".vbp")));
            outputs[i] = tree.Path(name + L".exe");
        }
        atYield = [&](int) {
            for (const auto& [project, output] : outputs) test::WriteBytes(output, "built");
        };
        tree.MakeDir(L"records");
        EngineOptions options;
        options.buildStatePath = BuildStatePath(tree.Path(L"records"));
        FileHandle lock;
        if (held) {
            lock.reset(CreateFileW((options.buildStatePath + L".lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(lock);
        }
        // A second passes at every look at the clock: a lock's wait runs out on it.
        services.clock = 0u;
        services.clockStep = 1000;

        Run(fakes, 3, options);

        EXPECT_EQ(Named("built").size(), 3u);
        EXPECT_EQ(std::count(listener->log.begin(), listener->log.end(), "notes given up"), held ? 1 : 0);
        lock.reset();
        const BuildNotes notes = ReadBuildState(options.buildStatePath);
        for (const FakeProject& fake : fakes) {
            const std::wstring path(fake.name.begin(), fake.name.end());
            EXPECT_EQ(notes.Find(path) != nullptr, !held) << fake.name;
        }
    }
}

TEST_F(BatchEngineTest, TheOutputCheckFailsABuildThatLeftItsOutputOld) {
    test::TempTree tree;
    tree.MakeFile(L"old.dll", "x");
    tree.MakeFile(L"fresh.dll", "x");
    FILETIME old{};
    SYSTEMTIME longAgo{2001, 1, 0, 1, 0, 0, 0, 0};
    SystemTimeToFileTime(&longAgo, &old);
    {
        FileHandle file(CreateFileW(tree.Path(L"old.dll").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &old));
    }
    outputs = {{0, tree.Path(L"old.dll")}, {1, tree.Path(L"missing.dll")}, {2, tree.Path(L"fresh.dll")}};
    atYield = [&](int number) {
        if (number == 1) tree.MakeFile(L"fresh.dll", "new");
    };
    EngineOptions options;
    options.checkOutput = true;
    Run({{"Old"}, {"Missing"}, {"Fresh"}, {"Unknown"}}, 4, options);

    EXPECT_EQ(Named("failed"), (Texts{"Old stale", "Missing stale"}));
    EXPECT_EQ(Named("built"), (Texts{"Fresh", "Unknown"}));

    // Off, the same builds are judged by the exit code alone.
    Run({{"Old"}, {"Missing"}, {"Fresh"}, {"Unknown"}}, 4);
    EXPECT_TRUE(Named("failed").empty());
}

// A builder that stands on a box while its build uses no processor time is
// ended once the box has stayed for 2 seconds: failed, with the box's title
// and texts (and nothing of its other windows); the other lane goes on and
// what waits on it is not built. A build at work, a window that is no box, a
// box that goes again, or the rule off: nothing is ended for a box, and the
// windows are walked only for a quiet build with the rule on.
TEST_F(BatchEngineTest, ABuilderThatStandsOnABoxIsEndedWithTheBoxsTexts) {
    struct Case {
        const char* name;
        bool on;
        bool busy;
        const wchar_t* className;
        int shownFrom, shownTo;  // the yields at which the window shows
        bool ended;
    };
    const Case cases[] = {
        {"box", true, false, L"#32770", 3, 1000, true},
        {"at work", true, true, L"#32770", 3, 1000, false},
        {"no box", true, false, L"ThunderRT6FormDC", 3, 1000, false},
        {"gone again", true, false, L"#32770", 3, 5, false},
        {"rule off", false, false, L"#32770", 1, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop.Clear();
        services.clock = 5000;
        services.windowLooks = 0;
        // One message left in the queue keeps every wait from sleeping: the
        // test's clock alone says how much time passes.
        services.pumpOnYield = false;
        PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        int yield = 0;
        atYield = [&](int number) {
            yield = number;
            *services.clock += 600;
            if (number == 12) {
                stop.Request();
                stop.EndRunning();
            }
        };
        services.windowsOf = [&](const std::vector<std::uint32_t>& ids) {
            std::vector<ProcessWindow> windows;
            const std::uint32_t box = launcher->processIds.at("Box");
            if (std::find(ids.begin(), ids.end(), box) == ids.end()) return windows;
            windows.push_back({box, L"ThunderRT6Main", L"Project1", {}});
            if (yield >= c.shownFrom && yield <= c.shownTo)
                windows.push_back(
                    {box, c.className, L"Microsoft Visual Basic", {L"Errors during load.", L"OK"}});
            return windows;
        };
        EngineOptions options;
        options.endOnDialog = c.on;
        std::vector<FakeProject> projects{{.name = "Box", .steps = 0}, {"Next", {0}}, {"Other"}};
        std::vector<std::string> busy;
        if (c.busy) busy.push_back("Box");
        atStart = [&] { launcher->busy = busy; };
        Run(projects, 2, options);
        MSG left{};
        while (PeekMessageW(&left, nullptr, WM_APP, WM_APP, PM_REMOVE)) {
        }
        services.pumpOnYield = true;

        EXPECT_EQ(Named("built"), Texts{"Other"});
        EXPECT_EQ(Named("not built"), Texts{"Next"});
        if (c.ended) {
            EXPECT_EQ(launcher->ended, Texts{"Box 1"});
            EXPECT_EQ(Named("failed"), Texts{"Box on a box"});
            EXPECT_EQ(listener->windowTexts["Box"],
                      L"Microsoft Visual Basic\r\nErrors during load.\r\nOK\r\n");
        } else {
            EXPECT_EQ(launcher->ended, Texts{"Box 3221225786"}) << "ended by the test's stop only";
            EXPECT_EQ(Named("failed"), Texts{"Box"});
        }
        if (!c.on || c.busy) {
            EXPECT_EQ(services.windowLooks, 0);
        }
    }
}

// A build that its time limit ends keeps what its windows said then, the box
// and the others alike, whether the box rule is on or not.
TEST_F(BatchEngineTest, ABuildEndedForItsLimitKeepsWhatItsWindowsSaid) {
    services.clock = 1000;
    atYield = [&](int number) {
        if (number == 1) *services.clock += 1500;
    };
    services.windowsOf = [&](const std::vector<std::uint32_t>& ids) {
        std::vector<ProcessWindow> windows;
        if (ids == std::vector<std::uint32_t>{launcher->processIds.at("Hangs")}) {
            windows.push_back({ids[0], L"ThunderRT6Main", L"Project1", {}});
            windows.push_back(
                {ids[0], L"#32770", L"Microsoft Visual Basic", {L"Errors during load.", L"OK"}});
        }
        return windows;
    };
    EngineOptions options;
    options.build.timeLimitSeconds = 1;
    Run({{.name = "Hangs", .steps = 0}, {"Other"}}, 2, options);

    EXPECT_EQ(Named("timed out"), Texts{"Hangs"});
    EXPECT_EQ(listener->windowTexts["Hangs"],
              L"Project1\r\nMicrosoft Visual Basic\r\nErrors during load.\r\nOK\r\n");
    EXPECT_FALSE(listener->windowTexts.contains("Other"));
}

// A read-only output fails its project before its builder would start, and
// what waits on it is not built; the attribute stays as it was.
TEST_F(BatchEngineTest, AReadOnlyOutputFailsItsProjectWithoutABuilder) {
    test::TempTree tree;
    tree.MakeFile(L"locked.dll", "x");
    const std::wstring locked = tree.Path(L"locked.dll");
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    outputs = {{0, locked}, {2, tree.Path(L"free.dll")}};
    Run({{"Locked"}, {"App", {0}}, {"Free"}}, 1);
    const DWORD attributes = GetFileAttributesW(locked.c_str());
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(listener->log,
              (Texts{"failed Locked read-only", "not built App for Locked", "start Free", "built Free"}));
    EXPECT_EQ(launcher->starts, Texts{"Free"});
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

// A job's project whose input from another job is not there, or could not be
// registered, ends without a builder, naming the file, and so does what waits
// on it; one whose inputs are all there builds.
TEST_F(BatchEngineTest, WhatAnotherJobMustBringEndsTheProjectWithoutABuilderWhenItDidNot) {
    test::TempTree tree;
    tree.MakeFile(L"bin\\Came.dll", "x");
    const std::wstring came = tree.Path(L"bin\\Came.dll"), gone = tree.Path(L"bin\\Gone.dll");
    fromOtherJobs = {{0, {came, gone}}, {2, {came}}, {3, {came}}};
    unregistered = {{3, {came, L"DllRegisterServer がありません"}}};
    Run({{"Short"}, {"UsesShort", {0}}, {"Whole"}, {"Unregistered"}}, 2);

    // In any order: when a check is decided beside running builds is the engine's own affair.
    EXPECT_THAT(listener->log,
                testing::UnorderedElementsAre("failed Short missing " + Narrow(gone), "not built UsesShort for Short",
                                              "start Whole", "built Whole",
                                              "failed Unregistered unregistered " + Narrow(came) + " (" +
                                                  Narrow(L"DllRegisterServer がありません") + ")"));
    EXPECT_EQ(launcher->starts, Texts{"Whole"});
}

// An output path that names a folder fails its project before a builder
// starts, with its own reason; what waits on it is not built.
TEST_F(BatchEngineTest, AnOutputPathThatIsAFolderFailsItsProjectWithoutABuilder) {
    test::TempTree tree;
    ASSERT_TRUE(CreateDirectoryW(tree.Path(L"App.exe").c_str(), nullptr));
    outputs = {{0, tree.Path(L"App.exe")}, {2, tree.Path(L"free.dll")}};
    Run({{"Folder"}, {"User", {0}}, {"Free"}}, 1);

    EXPECT_EQ(listener->log, (Texts{"failed Folder folder", "not built User for Folder", "start Free", "built Free"}));
    EXPECT_EQ(launcher->starts, Texts{"Free"});
}

// A project whose reference names another library than its dependency built
// is not built, nor is what waits on it; a matching one and the rest build.
// Each output's library is read once, however many refer to it.
TEST_F(BatchEngineTest, AReferenceThatDoesNotMatchTheBuiltLibraryEndsTheProjectWithoutABuilder) {
    const TypeLibraryIdentity built{L"{22222222-0000-0000-0000-000000000000}", 2, 0};
    const TypeLibraryIdentity old{L"{11111111-0000-0000-0000-000000000000}", 1, 0};
    outputs = {{0, L"C:\\bin\\Base.dll"}, {4, L"C:\\bin\\Exe.exe"}};
    services.typeLibraries = std::map<std::wstring, TypeLibraryIdentity>{{L"C:\\bin\\Base.dll", built}};
    references = {
        {1, {{old, L"{11111111-0000-0000-0000-000000000000}#1.0", {0}}}},
        {2, {{built, L"{22222222-0000-0000-0000-000000000000}#2.0", {0}}}},
        // A standard EXE carries no library: nothing to compare with.
        {5, {{old, L"{11111111-0000-0000-0000-000000000000}#1.0", {4}}}},
    };
    EngineOptions options;
    options.checkReferences = true;
    const std::vector<FakeProject> projects = {{"Base"}, {"Old", {0}}, {"Current", {0}}, {"UsesOld", {1}},
                                               {"Exe"},  {"UsesExe", {4}}};
    EXPECT_EQ(Run(projects, 2, options), BatchEnd::Completed);

    EXPECT_EQ(launcher->starts, (Texts{"Base", "Exe", "Current", "UsesExe"}));
    EXPECT_EQ(Named("mismatched"), (Texts{"Old Base.dll:{11111111-0000-0000-0000-000000000000}#1.0/"
                                          "{22222222-0000-0000-0000-000000000000}#2.0"}));
    EXPECT_EQ(Named("not built"), (Texts{"UsesOld"}));
    EXPECT_EQ(listener->lastProgress.done, projects.size());
    EXPECT_EQ(services.typeLibraryReads[L"C:\\bin\\Base.dll"], 1);

    // Off, every project builds.
    Run(projects, 2);
    EXPECT_EQ(launcher->starts.size(), projects.size());
}

// In the list's order with one builder a dependent may come before what it
// uses: it is checked against that output as an earlier batch left it, and a
// dependent after the producer against what this batch built.
TEST_F(BatchEngineTest, EachDependentIsCheckedAgainstTheOutputAsItIsWhenItStarts) {
    const std::wstring libid = L"{22222222-0000-0000-0000-000000000000}";
    outputs = {{1, L"C:\\bin\\Base.dll"}};
    services.typeLibraries = std::map<std::wstring, TypeLibraryIdentity>{{L"C:\\bin\\Base.dll", {libid, 1, 0}}};
    atYield = [&](int) {
        if (std::find(launcher->starts.begin(), launcher->starts.end(), "Base") != launcher->starts.end())
            (*services.typeLibraries)[L"C:\\bin\\Base.dll"] = {libid, 2, 0};
    };
    const CheckedReference wantsTwo{{libid, 2, 0}, libid + L"#2.0", {1}};
    references = {{0, {wantsTwo}}, {2, {wantsTwo}}};
    EngineOptions options;
    options.checkReferences = true;
    EXPECT_EQ(Run({{"Before", {1}}, {"Base"}, {"After", {1}}}, 1, options), BatchEnd::Completed);

    EXPECT_EQ(listener->log, (Texts{"mismatched Before Base.dll:" + Narrow(libid) + "#2.0/" + Narrow(libid) + "#1.0",
                                    "start Base", "built Base", "start After", "built After"}));
}

// The window's end inside the wait, or a WM_QUIT: the running project is
// interrupted, its builder left alone, the rest not run; the WM_QUIT stays
// for the loops around the batch.
TEST_F(BatchEngineTest, TheWindowsEndOrAQuitLeavesTheWaitAndTheRunningBuilderAlone) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "WM_QUIT" : "abandon");
        atYield = [&](int number) {
            if (number != 1) return;
            if (quit) {
                PostQuitMessage(7);
            } else {
                engine->Abandon();
            }
        };
        EXPECT_EQ(Run({{.name = "A", .steps = 0}, {"B"}}, 1), quit ? BatchEnd::Quit : BatchEnd::Abandoned);
        EXPECT_EQ(listener->log, (Texts{"start A", "interrupted A", "not run B"}));
        EXPECT_TRUE(launcher->ended.empty()) << "a builder was ended";
        MSG message{};
        EXPECT_EQ(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, quit);
        if (quit) {
            EXPECT_EQ(message.wParam, 7u);
        }
    }
}

TEST(LanesFor, TheRequestWithinItsRangeAndOneForThe16BitBuilder) {
    const struct {
        bool use32;
        int requested;
        int lanes;
    } cases[] = {
        {true, 4, 4}, {true, 16, 16}, {true, 17, 1}, {true, 0, 1}, {false, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.use32 ? "32-bit, " : "16-bit, ") << c.requested);
        EXPECT_EQ(LanesFor(c.use32, c.requested), c.lanes);
    }
}

// A control outside the batch that the plan found nowhere: the IDE cannot
// load it either, so no user writes its cache and none waits for one; a tree
// whose every project names such a control builds on all its lanes.
TEST(BatchProjectsOfTest, AControlOutsideTheBatchFoundNowhereHoldsNoUserBack) {
    BuildPlan plan;
    plan.outsideControls = {L"", L"C:\\Windows\\System32\\Grid.ocx"};
    for (const wchar_t* name : {L"C:\\A.vbp", L"C:\\B.vbp"})
        plan.projects.push_back({.fullPath = name, .outsideControls = {0, 1}});
    for (const BatchProject& project : BatchProjectsOf(plan, {0, 1})) {
        EXPECT_EQ(project.outsideControls, (std::vector<size_t>{1}));
        EXPECT_EQ(project.outsideControlFiles, (std::vector<std::wstring>{L"C:\\Windows\\System32\\Grid.ocx"}));
    }
}

}  // namespace
}  // namespace lumbrel

// The build plan: which of the selected projects waits on which, the order
// they are built in and which of them are already up to date. Made from the
// project files alone; it starts nothing and writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plan/reference_check.h"

namespace lumbrel {

class Services;

struct PlanOptions {
    bool dependencyOrder = false;  // iBuildOrder=1 / "/order deps"
    bool skipUpToDate = false;     // iSkipUpToDate=1 / "/changed"
    // The builders the batch runs at once: more than one waits for what each
    // project uses, in either order, so it needs the graph too.
    int lanes = 1;
    // References to be checked against the outputs whatever the rest says
    // (/refs check): the project files are read for them.
    bool readReferences = false;
    // The build-state file the up-to-date rule reads (build_state.h); empty: none.
    std::wstring buildStatePath = {};
    // The window's services while it makes the plan: their yield lets its
    // messages through every kPlanYieldMs of reading by their clock, so the
    // window answers while thousands of files are read. Null: no yield.
    Services* services = nullptr;
    // Where a type library is registered (RegisteredTypeLibraryFile); null: the registry itself.
    std::function<std::wstring(const TypeLibraryIdentity&)> registeredFile = {};
};

// How much reading the plan does between two yields. A look at the queue is
// a round trip to the server under Wine, so the plan looks by the clock, not
// once a file; a pause this short is not felt.
inline constexpr std::uint32_t kPlanYieldMs = 50;

// Why the up-to-date rule builds a project.
struct BuildReason {
    enum class Kind {
        None,           // up to date, or the rule is off
        UnknownOutput,  // the project file names no output (no ExeName32)
        NoOutput,       // the output is not there
        MissingInput,   // file: a source that is not there (the first; moreMissing the rest)
        NewerInput,     // file: the newest of its inputs newer than the output
        Dependency,     // dependency: a project it waits on is built first
        LastFailed,     // its last build did not succeed, whatever the times say
    };
    Kind kind = Kind::None;
    std::wstring file;      // full path
    size_t dependency = 0;  // position in BuildPlan::projects
    // MissingInput: the other sources that are not there either, in the project file's order.
    std::vector<std::wstring> moreMissing = {};
};

struct PlannedProject {
    size_t listIndex = 0;     // position in the list given to MakeBuildPlan
    std::wstring fullPath = {};
    std::wstring outputPath = {};  // full path of what it produces; empty: no known output
    // Positions in BuildPlan::projects of the projects it waits on, ascending. In the dependency
    // order all placed before it; in the list's order some may come after it. They never form a
    // cycle: within a cycle only the edges to members earlier in the list stay. Empty when the
    // plan reads no project file.
    std::vector<size_t> dependencies = {};
    // 0: waits on nothing; else 1 + the highest level of its dependencies. The members of a
    // cycle share the cycle's level: 1 + the highest level of what the cycle waits on.
    int level = 0;
    bool upToDate = false;  // only with skipUpToDate; a dependency that is not up to date makes
                            // its dependents not up to date either
    // With the files read: its references that name a type library (LIBID and
    // version) and a project it depends on, to compare with what that one built.
    std::vector<CheckedReference> libraryReferences = {};
    // Binary compatibility (CompatibleMode=2) with its own output as the
    // compatibility file: each build moves the reference point it is checked against.
    bool compatibleWithOwnOutput = false;
    // The files its build writes that another selected project's build writes
    // too, each as one number (equal numbers, one file): the object files of
    // its items in its output folder, the .exp/.lib of a DLL, control or
    // ActiveX EXE, the output itself. Two builds with a number in common may
    // not run at once. Ascending; empty while no project file is read.
    std::vector<std::uint32_t> sharedWrites = {};
    // Positions in BuildPlan::projects of the selected controls (.ocx) it
    // loads: the first build that loads a newly built control writes its
    // cache (NAME.oca) beside it.
    std::vector<size_t> controlsLoaded = {};
    // The controls it loads (Object= lines) that no selected project builds,
    // each as one number (equal numbers, one control): numbers of
    // BuildPlan::outsideControls, ascending. Their cache too is written by
    // the first build that loads them where it is missing.
    std::vector<size_t> outsideControls = {};
    BuildReason reason = {};  // only with skipUpToDate, for a project that is not up to date
    // The system's error code when the plan read the project file and could not:
    // it is then planned as a project without references or output. 0 otherwise.
    std::uint32_t readError = 0;
    // Its reference lines to a project it depends on whose LIBID or version
    // cannot be read, as written: not checked, and the plan says so.
    std::vector<std::wstring> unreadableReferences = {};
    // The longest chain of projects that wait on it, directly or not: 0 when
    // none does. With more than one lane in the dependency order the ready
    // project with the longest chain goes first, since its chain decides when
    // the batch can end at the earliest.
    int chain = 0;
};

struct BuildPlan {
    std::vector<PlannedProject> projects;     // in build order; exactly the list order with the order off
    std::vector<std::vector<size_t>> cycles;  // positions in projects, each cycle in list order
    struct SharedOutput {
        std::wstring fileName;
        std::vector<size_t> producers;  // positions in projects, ascending
    };
    std::vector<SharedOutput> sharedOutputs;  // a file name that more than one selected project produces
    // Per number of PlannedProject::sharedWrites, the file's full path as the
    // first project to write it spells it (NAME.exp stands for NAME.lib too).
    std::vector<std::wstring> sharedFiles;
    // Positions in the order the engine takes the ready projects (StartOrder);
    // empty: the plan's own order.
    std::vector<size_t> startOrder;
    // Per number of PlannedProject::outsideControls, the control's file: where
    // its LIBID and version are registered, else the file of its name beside
    // the first user's output or the user itself; empty where none is found.
    std::vector<std::wstring> outsideControls;
};

// Per project, the longest chain of projects that wait on it (PlannedProject::chain),
// over dependencies that form no cycle (each project's list of the positions it waits on).
std::vector<int> LongestChains(const std::vector<std::vector<size_t>>& dependencies);

// The order in which the engine takes ready projects, as positions: with more
// than one lane in the dependency order (byChain) the longest chain first,
// since that chain decides when the batch can end, ties in list order; else
// the positions as they are. A project's chain is longer than any of its
// dependents', so each still comes after what it waits on. Per position, its
// chain and its place in the list.
std::vector<size_t> StartOrder(const std::vector<int>& chains, const std::vector<size_t>& listIndices, bool byChain);

// Whether the plan reads the project files: with either option, more than one
// lane or the references to be checked. Only then does it know outputs,
// references and which project files could not be read.
bool ReadsProjectFiles(const PlanOptions& options);

// Reads each project file once (read only; never an error that stops the batch).
// With both options off, one lane and no check asked for it opens no project file at all, as the batch
// always did: the plan is the list, with no outputs, cycles or shared names.
BuildPlan MakeBuildPlan(const std::vector<std::wstring>& fullPaths, const PlanOptions& options);

// A reference of the project at position that what is built now does not satisfy.
struct PlanMismatch {
    size_t position = 0;
    ReferenceMismatch mismatch;
};
// Every project's library references against the outputs as they are now,
// without building anything: what a build would refuse today. Each output's
// type library is read once, through readLibrary; a missing output is not checked.
std::vector<PlanMismatch> MismatchesWithCurrentOutputs(
    const BuildPlan& plan, const std::function<std::optional<TypeLibraryIdentity>(const std::wstring&)>& readLibrary);

}  // namespace lumbrel

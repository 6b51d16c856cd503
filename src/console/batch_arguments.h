// The command line of LumbrelBatch.exe:
//   /make32|/make16 DIRECTORY [/scope 0|1|2] [/junit FILE] [/log FILE]
//   [/timeout SECONDS] [/capture] [/exclude NAME]... [/list] [/order list|deps] [/changed]
//   [/refs check|ignore] [/jobs N] [/plan] [/trace FILE] [/dialogs end|wait]
//   [/only LIST] [/register]
//   [/pipeline gitlab|github|azure FILE [/agents K] [/job-overhead SECONDS] [/tags LIST] [/durations TRACE]...]
// Switches in any letter case, with "/" or "-": a build server's shell may
// turn a leading slash into a path of its own (MSYS bash does), a dash never.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrel {

// The most agents /pipeline plans for.
inline constexpr int kMostAgents = 256;

struct BatchArguments {
    // Which builder; unset only with /list or /plan, which build nothing.
    std::optional<bool> use32;
    std::wstring directory;  // as given; made absolute by the run
    int scope = 0;           // 0 all levels, 1 one level below, 2 the directory alone
    std::wstring junitPath;  // empty: no report
    std::wstring logPath;    // empty: the batch record only in its usual place
    std::wstring tracePath;  // empty: no trace of the batch's timeline
    // Overrides of the settings file's "ﾋﾞﾙﾄﾞ" values for this run.
    std::optional<unsigned> timeoutSeconds;
    bool capture = false;
    bool listOnly = false;
    // /order list|deps and /changed: over iBuildOrder and iSkipUpToDate.
    std::optional<bool> dependencyOrder;
    std::optional<bool> skipUpToDate;
    // /refs check|ignore: over iCheckReferences.
    std::optional<bool> checkReferences;
    // /plan: prints the build plan and builds nothing.
    bool planOnly = false;
    // /jobs N: builders at once (1 to 16), over iParallelBuilds.
    std::optional<int> jobs;
    // /dialogs wait: a builder that stands on a box is waited for, as a person
    // at the window would answer it; otherwise (/dialogs end) its build ends.
    bool waitOnDialogs = false;
    // Folder names (with "*" and "?") neither listed nor searched.
    std::vector<std::wstring> excludedFolders;
    // /only LIST: the projects to build, relative to the directory, ";"
    // between them, or "@FILE", a file of one a line; the whole tree's graph
    // is still read. Empty: every project found.
    std::wstring only;
    // /register: before the first build, registers the outputs of the
    // projects outside /only that the chosen ones refer to by type library.
    bool registerOutputs = false;
    // /pipeline ENGINE FILE: writes a CI engine's pipeline for the tree and
    // builds nothing; "gitlab", "github" or "azure".
    std::wstring pipelineEngine;
    std::wstring pipelineFile;
    // For /pipeline: the agents, an agent's start and artifact transfer per
    // job, the runners' tags, the traces of earlier runs to take build times from.
    int agents = 1;
    unsigned jobOverheadSeconds = 60;
    std::vector<std::wstring> tags;
    std::vector<std::wstring> durationTraces;
};

struct ParsedArguments {
    std::optional<BatchArguments> arguments;
    // What was wrong and what to do, when arguments is empty.
    std::wstring error;
    // /? or /help: the usage, and nothing else.
    bool help = false;
};

// The arguments after the program's own name.
ParsedArguments ParseBatchArguments(const std::vector<std::wstring>& args);

// The arguments after the program's own name, split from the whole command
// line (GetCommandLineW) as the C runtime splits it, but for one repair: in a
// quoted argument, a backslash before a quote that a blank or the line's end
// follows is a backslash and the quote closes the argument. "C:\Work Files\"
// is then C:\Work Files\ wherever it stands, not C:\Work Files" and the rest
// of the line. Sound here, since no path holds a quote.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// The usage text that follows every argument error on standard error.
extern const std::wstring kBatchUsage;

}  // namespace lumbrel

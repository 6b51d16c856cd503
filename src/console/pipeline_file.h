// A CI server's pipeline definition for a tree cut into jobs for several
// agents (/pipeline): what every engine's file says, and one small writer per
// engine over it. The same description gives the same bytes, so the file can
// be committed and diffed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/agent_jobs.h"
#include "plan/build_plan.h"

namespace lumbrel {

enum class PipelineEngine { GitLab, GitHub, Azure };

// "gitlab", "github", "azure", as /pipeline takes them.
std::optional<PipelineEngine> PipelineEngineNamed(std::wstring_view name);

// The most jobs one job may need directly on that engine (GitLab's limit on
// "needs"); 0: the engine sets none.
size_t MostNeedsOf(PipelineEngine engine);

// The largest file, in bytes, that the engine runs: GitHub starts no run of a
// workflow over 500 KB; GitLab refuses a configuration whose parsed YAML
// takes more than 2 MB (its default), which a file of more bytes always
// does; Azure's 10 MB for parsing is reached, its documentation says, by
// files of 600 KB to 2 MB.
size_t MostFileBytesOf(PipelineEngine engine);
// The line that refuses to write a file of that many bytes for the engine;
// empty when the engine runs it.
std::wstring FileTooLargeLine(PipelineEngine engine, const std::wstring& file, size_t bytes);
// The engine's name as its users know it: "GitLab CI", "GitHub Actions", "Azure Pipelines".
std::wstring EngineTitle(PipelineEngine engine);

// One job: an ordinary LumbrelBatch run on an agent, restricted to its projects.
struct PipelineJob {
    std::wstring name;                   // "lumbrel_1": a job name every engine takes
    std::vector<std::wstring> projects;  // relative to DIRECTORY, as /only takes them
    std::vector<std::wstring> outputs;  // the projects' outputs relative to the checkout, "/" between folders
    std::vector<std::wstring> needs;    // names of the jobs whose outputs it uses
    // Where its list of projects is, relative to the checkout ("/" between
    // folders), when the list is too long for a command line; empty: on the
    // command line itself.
    std::wstring listFile;
};

// The longest job's command line that every runner's shell takes: cmd (Azure's
// scripts on Windows) takes 8,191 characters.
inline constexpr size_t kMostJobCommandCharacters = 8000;

struct PipelineDescription {
    PipelineEngine engine = PipelineEngine::GitLab;
    // The command that wrote it, as it would be typed again: the file's first lines say it.
    std::wstring madeBy;
    // Where it was written, relative to the checkout ("/" between folders): the
    // committed file that the check step compares (GitHub and Azure).
    std::wstring file;
    std::vector<std::wstring> tags;  // runner tags, runs-on labels, the agent pool and its demands
    // What every job passes before its own switches: the builder switch and
    // DIRECTORY (relative to the checkout), the lanes and the plan's switches.
    std::wstring batchSwitches;
    std::vector<PipelineJob> jobs;  // every job after the jobs it needs
    // GitLab: the job of the parent pipeline that wrote the file, whose
    // artifacts hold the lists of the jobs that have one in a file.
    std::wstring planJob = L"lumbrel-plan";
};

// Gives each job whose command would be longer than a shell takes a list file
// beside the pipeline's (file.yml: file.lumbrel_3.txt); the names of those files.
std::vector<std::wstring> MoveLongListsToFiles(PipelineDescription& description);
// The committed files the check step compares with what the tree gives now:
// the pipeline's and its list files, as a command's arguments.
std::wstring CommittedFiles(const PipelineDescription& description);
// True when some job's list is in a file (the check then makes git see new files too).
bool HasListFiles(const PipelineDescription& description);

// A list file's bytes: one project a line, as "/only @FILE" reads them.
std::string OnlyListText(const PipelineJob& job);

// The file's bytes (UTF-8, LF line ends) for its engine.
std::string PipelineText(const PipelineDescription& description);
std::string GitLabPipeline(const PipelineDescription& description);
std::string GitHubWorkflow(const PipelineDescription& description);
std::string AzurePipeline(const PipelineDescription& description);

// The command line of one job's LumbrelBatch run.
std::wstring JobCommand(const PipelineDescription& description, const PipelineJob& job);
// The job's JUnit report and trace, at the checkout's top.
std::wstring JunitFileOf(const PipelineJob& job);
std::wstring TraceFileOf(const PipelineJob& job);

// YAML's single-quoted scalar: nothing in it is special but the quote itself.
std::string YamlQuoted(std::wstring_view text);
// An argument as a command interpreter (cmd, PowerShell, a POSIX shell) takes
// it: in double quotes unless it is plain letters, digits and "._-/:=,+".
std::wstring CommandArgument(const std::wstring& text);

// The jobs as the engines' files name them, from the plan and the cut:
// projects relative to the search's base, outputs relative to the checkout
// (an output outside it is carried by no artifact: the cut kept its users in
// its job).
std::vector<PipelineJob> PipelineJobsOf(const BuildPlan& plan, const AgentJobs& jobs,
                                        const std::wstring& base, const std::wstring& checkout);

// path below folder (both full, folder ending in "\"), case ignored; nothing when it is not below.
std::optional<std::wstring> RelativeBelow(const std::wstring& path, const std::wstring& folder);

}  // namespace lumbrel

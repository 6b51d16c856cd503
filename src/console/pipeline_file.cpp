#include "console/pipeline_file.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

#include "toolkit/encoding.h"

namespace lumbrel {

namespace {

bool SameFolderName(wchar_t a, wchar_t b) {
    return std::towupper(a) == std::towupper(b) || ((a == L'\\' || a == L'/') && (b == L'\\' || b == L'/'));
}

std::wstring WithSlashes(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return path;
}

}  // namespace

std::optional<PipelineEngine> PipelineEngineNamed(std::wstring_view name) {
    std::wstring lower(name);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    if (lower == L"gitlab") return PipelineEngine::GitLab;
    if (lower == L"github") return PipelineEngine::GitHub;
    if (lower == L"azure") return PipelineEngine::Azure;
    return std::nullopt;
}

size_t MostNeedsOf(PipelineEngine engine) {
    // GitLab refuses a pipeline whose job lists more than 50 needs; one is
    // kept for the plan job, whose artifacts hold a long list of projects.
    return engine == PipelineEngine::GitLab ? 49 : 0;
}

size_t MostFileBytesOf(PipelineEngine engine) {
    switch (engine) {
        case PipelineEngine::GitHub:
            return 500 * 1000;
        case PipelineEngine::Azure:
            return 2 * 1000 * 1000;
        case PipelineEngine::GitLab:
            break;
    }
    return 2 * 1000 * 1000;
}

std::wstring EngineTitle(PipelineEngine engine) {
    switch (engine) {
        case PipelineEngine::GitHub:
            return L"GitHub Actions";
        case PipelineEngine::Azure:
            return L"Azure Pipelines";
        case PipelineEngine::GitLab:
            break;
    }
    return L"GitLab CI";
}

std::wstring FileTooLargeLine(PipelineEngine engine, const std::wstring& file, size_t bytes) {
    const size_t most = MostFileBytesOf(engine);
    if (bytes <= most) return {};
    // More agents mean more jobs and more needs, and so a longer file.
    return L"ﾊﾟｲﾌﾟﾗｲﾝ " + file + L" は " + std::to_wstring((bytes + 999) / 1000) + L" KB になり、" +
           EngineTitle(engine) + L" が実行するﾌｧｲﾙの上限 " + std::to_wstring(most / 1000) +
           L" KB を超えるので書き込みません。/agents を減らすか、/only でｼﾞｮﾌﾞを手で書いてください。";
}

std::string PipelineText(const PipelineDescription& description) {
    switch (description.engine) {
        case PipelineEngine::GitHub:
            return GitHubWorkflow(description);
        case PipelineEngine::Azure:
            return AzurePipeline(description);
        case PipelineEngine::GitLab:
            break;
    }
    return GitLabPipeline(description);
}

std::wstring JunitFileOf(const PipelineJob& job) {
    return job.name + L".junit.xml";
}

std::wstring TraceFileOf(const PipelineJob& job) {
    return job.name + L".trace.json";
}

std::wstring CommandArgument(const std::wstring& text) {
    // The runner's shell may be cmd, PowerShell or a POSIX shell: a backslash,
    // a ";" or a blank means something to one of them outside quotes, and
    // nothing in a path means anything to all three inside double quotes.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               std::wstring_view(L"._-/:=,+").find(c) != std::wstring_view::npos;
    });
    return plain ? text : L"\"" + text + L"\"";
}

std::wstring JobCommand(const PipelineDescription& description, const PipelineJob& job) {
    std::wstring list;
    for (const std::wstring& project : job.projects) list += (list.empty() ? L"" : L";") + project;
    if (!job.listFile.empty()) list = L"@" + job.listFile;
    // Every job registers what it brought from the others before its first
    // build: /MAKE registered it only on the agent that built it.
    return L"LumbrelBatch.exe " + description.batchSwitches + L" /only " + CommandArgument(list) +
           L" /register /junit " + CommandArgument(JunitFileOf(job)) + L" /trace " +
           CommandArgument(TraceFileOf(job));
}

std::vector<std::wstring> MoveLongListsToFiles(PipelineDescription& description) {
    const size_t dot = description.file.rfind(L'.');
    const size_t slash = description.file.rfind(L'/');
    const std::wstring stem = dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)
                                  ? description.file
                                  : description.file.substr(0, dot);
    std::vector<std::wstring> files;
    for (PipelineJob& job : description.jobs) {
        if (JobCommand(description, job).size() <= kMostJobCommandCharacters) continue;
        job.listFile = stem + L"." + job.name + L".txt";
        files.push_back(job.listFile);
    }
    return files;
}

std::wstring CommittedFiles(const PipelineDescription& description) {
    std::wstring files = CommandArgument(description.file);
    for (const PipelineJob& job : description.jobs) {
        if (!job.listFile.empty()) files += L" " + CommandArgument(job.listFile);
    }
    return files;
}

bool HasListFiles(const PipelineDescription& description) {
    return std::any_of(description.jobs.begin(), description.jobs.end(),
                       [](const PipelineJob& job) { return !job.listFile.empty(); });
}

std::string OnlyListText(const PipelineJob& job) {
    std::string text;
    for (const std::wstring& project : job.projects) text += ToUtf8(project) + "\r\n";
    return text;
}

std::string YamlQuoted(std::wstring_view text) {
    std::string quoted = "'";
    for (char c : ToUtf8(text)) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

std::optional<std::wstring> RelativeBelow(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || path.size() <= folder.size()) return std::nullopt;
    for (size_t i = 0; i < folder.size(); ++i) {
        if (!SameFolderName(path[i], folder[i])) return std::nullopt;
    }
    return path.substr(folder.size());
}

std::vector<PipelineJob> PipelineJobsOf(const BuildPlan& plan, const AgentJobs& jobs,
                                        const std::wstring& base, const std::wstring& checkout) {
    std::vector<PipelineJob> named(jobs.jobs.size());
    for (size_t j = 0; j < jobs.jobs.size(); ++j) {
        PipelineJob& job = named[j];
        job.name = L"lumbrel_" + std::to_wstring(j + 1);
        for (size_t position : jobs.jobs[j].projects) {
            const PlannedProject& project = plan.projects[position];
            job.projects.push_back(RelativeBelow(project.fullPath, base).value_or(project.fullPath));
            if (project.outputPath.empty()) continue;
            const auto output = RelativeBelow(project.outputPath, checkout);
            if (!output) continue;
            const std::wstring artifact = WithSlashes(*output);
            bool listed = false;
            for (const std::wstring& other : job.outputs) listed = listed || other == artifact;
            if (!listed) job.outputs.push_back(artifact);
        }
        for (size_t need : jobs.jobs[j].needs) job.needs.push_back(L"lumbrel_" + std::to_wstring(need + 1));
    }
    return named;
}

}  // namespace lumbrel

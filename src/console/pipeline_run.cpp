#include "console/pipeline_run.h"

#include <windows.h>

#include <cmath>

#include "batch/batch_engine.h"
#include "batch/batch_options.h"
#include "console/pipeline_file.h"
#include "console/plan_listing.h"
#include "console/trace_durations.h"
#include "console/unattended_batch.h"
#include "plan/agent_jobs.h"
#include "plan/project_file.h"
#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

std::wstring CurrentDirectory() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring WithSlashes(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return path;
}

// The path as the checkout holds it; nothing when it lies outside.
std::optional<std::wstring> InCheckout(const std::wstring& path, const std::wstring& checkout) {
    std::wstring full = FullPathName(path);
    if (full.empty()) return std::nullopt;
    if (full.back() != L'\\') full += L'\\';
    if (full.size() == checkout.size() && RelativeBelow(full + L"x", checkout)) return std::wstring(L".");
    std::optional<std::wstring> relative = RelativeBelow(full, checkout);
    if (relative && relative->back() == L'\\') relative->pop_back();
    return relative;
}

}  // namespace

std::wstring LengthText(double seconds) {
    const long long total = std::llround(std::max(0.0, seconds));
    wchar_t text[32];
    if (total >= 3600) {
        std::swprintf(text, 32, L"%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::swprintf(text, 32, L"%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::wstring PipelineCommand(const BatchArguments& arguments) {
    std::wstring command = L"LumbrelBatch.exe /pipeline " + arguments.pipelineEngine + L" " +
                           CommandArgument(WithSlashes(arguments.pipelineFile)) +
                           (arguments.use32.value_or(true) ? L" /make32 " : L" /make16 ") +
                           CommandArgument(arguments.directory) + L" /agents " +
                           std::to_wstring(arguments.agents);
    if (arguments.jobs) command += L" /jobs " + std::to_wstring(*arguments.jobs);
    command += L" /job-overhead " + std::to_wstring(arguments.jobOverheadSeconds);
    if (!arguments.tags.empty()) {
        std::wstring tags;
        for (const std::wstring& tag : arguments.tags) tags += (tags.empty() ? L"" : L",") + tag;
        command += L" /tags " + tags;
    }
    for (const std::wstring& trace : arguments.durationTraces)
        command += L" /durations " + CommandArgument(trace);
    if (arguments.scope != 0) command += L" /scope " + std::to_wstring(arguments.scope);
    for (const std::wstring& folder : arguments.excludedFolders)
        command += L" /exclude " + CommandArgument(folder);
    if (arguments.skipUpToDate.value_or(false)) command += L" /changed";
    if (arguments.checkReferences) command += *arguments.checkReferences ? L" /refs check" : L" /refs ignore";
    if (arguments.timeoutSeconds) command += L" /timeout " + std::to_wstring(*arguments.timeoutSeconds);
    if (arguments.capture) command += L" /capture";
    if (arguments.waitOnDialogs) command += L" /dialogs wait";
    return command;
}

std::wstring JobSwitches(const BatchArguments& arguments, const std::wstring& directory, int lanes) {
    // Each job in the dependency order: it must not build a project before
    // one of its own that it uses, and the cut assumed the engine's order.
    std::wstring switches = std::wstring(arguments.use32.value_or(true) ? L"/make32 " : L"/make16 ") +
                            CommandArgument(directory) + L" /jobs " + std::to_wstring(lanes) +
                            L" /order deps";
    if (arguments.scope != 0) switches += L" /scope " + std::to_wstring(arguments.scope);
    for (const std::wstring& folder : arguments.excludedFolders)
        switches += L" /exclude " + CommandArgument(folder);
    if (arguments.skipUpToDate.value_or(false)) switches += L" /changed";
    if (arguments.checkReferences)
        switches += *arguments.checkReferences ? L" /refs check" : L" /refs ignore";
    if (arguments.timeoutSeconds) switches += L" /timeout " + std::to_wstring(*arguments.timeoutSeconds);
    if (arguments.capture) switches += L" /capture";
    if (arguments.waitOnDialogs) switches += L" /dialogs wait";
    return switches;
}

int WritePipeline(const BatchArguments& arguments, const ProgramSettings& settings, const std::wstring& base,
                  const std::vector<std::wstring>& paths, TextOutput& out, TextOutput& errors) {
    const std::wstring checkout = CurrentDirectory();
    const std::optional<std::wstring> directory = InCheckout(arguments.directory, checkout);
    if (!directory) {
        errors.WriteLine(L"/pipeline のﾃﾞｨﾚｸﾄﾘ " + arguments.directory + L" がｶﾚﾝﾄ ﾃﾞｨﾚｸﾄﾘ (ﾁｪｯｸｱｳﾄ) " +
                         checkout +
                         L" の外にあります。ﾁｪｯｸｱｳﾄの一番上で、その中のﾃﾞｨﾚｸﾄﾘを指定してください。");
        return kExitBadRequest;
    }
    BatchRequest request = ChosenRequest(arguments, settings);
    request.dependencyOrder = true;
    const PlanOptions planOptions = MakeBatchOptions(request).plan;
    const BuildPlan plan = MakeBuildPlan(paths, planOptions);

    TraceDurations traced;
    for (const std::wstring& trace : arguments.durationTraces) {
        const std::optional<std::string> json = ReadWholeFile(trace);
        if (!json) {
            errors.WriteLine(L"/durations のﾄﾚｰｽを読めません: " + trace + L" (" +
                             SystemMessage(GetLastError()) + L")");
            return kExitBadRequest;
        }
        ReadTraceDurations(*json, traced);
    }
    AgentJobsOptions options;
    options.agents = arguments.agents;
    options.lanes = planOptions.lanes;
    options.jobOverheadSeconds = arguments.jobOverheadSeconds;
    const std::optional<PipelineEngine> engine = PipelineEngineNamed(arguments.pipelineEngine);
    options.mostNeeds = MostNeedsOf(*engine);
    for (const PlannedProject& project : plan.projects) {
        const auto known =
            traced.find(DurationKey(RelativeBelow(project.fullPath, base).value_or(project.fullPath)));
        options.durations.push_back(known == traced.end() ? std::nullopt
                                                          : std::optional<double>(known->second));
        options.outputOutside.push_back(!project.outputPath.empty() &&
                                        !RelativeBelow(project.outputPath, checkout));
    }
    const AgentJobs jobs = PlanAgentJobs(plan, options);

    PipelineDescription description;
    description.engine = *engine;
    description.madeBy = PipelineCommand(arguments);
    // The check step compares the committed file, named as the checkout holds it.
    description.file = WithSlashes(
        RelativeBelow(FullPathName(arguments.pipelineFile), checkout).value_or(arguments.pipelineFile));
    description.tags = arguments.tags;
    description.batchSwitches = JobSwitches(arguments, *directory, planOptions.lanes);
    description.jobs = PipelineJobsOf(plan, jobs, base, checkout);
    // GitLab names the plan job in its own run, where the child's jobs find the lists.
    if (const DWORD length = GetEnvironmentVariableW(L"CI_JOB_NAME", nullptr, 0);
        length > 1 && *engine == PipelineEngine::GitLab) {
        std::wstring name(length, L'\0');
        name.resize(GetEnvironmentVariableW(L"CI_JOB_NAME", name.data(), length));
        description.planJob = name;
    }
    const std::vector<std::wstring> listFiles = MoveLongListsToFiles(description);
    // Refused before anything is written: a file the engine will not run
    // would only fail the next pipeline, and its lists would be left behind.
    const std::string text = PipelineText(description);
    if (const std::wstring refusal = FileTooLargeLine(*engine, arguments.pipelineFile, text.size());
        !refusal.empty()) {
        errors.WriteLine(refusal);
        return kExitBadRequest;
    }
    for (const PipelineJob& job : description.jobs) {
        if (job.listFile.empty()) continue;
        std::wstring path = job.listFile;
        for (wchar_t& c : path) {
            if (c == L'/') c = L'\\';
        }
        if (IsRelativePath(path)) path = checkout + path;
        if (const DWORD error = ReplaceFileWith(path, OnlyListText(job)); error != 0) {
            errors.WriteLine(L"ﾌﾟﾛｼﾞｪｸﾄのﾘｽﾄを書き込めません: " + path + L" (" + SystemMessage(error) + L")");
            return kExitBadRequest;
        }
    }
    if (const DWORD error = ReplaceFileWith(arguments.pipelineFile, text); error != 0) {
        errors.WriteLine(L"ﾊﾟｲﾌﾟﾗｲﾝを書き込めません: " + arguments.pipelineFile + L" (" +
                         SystemMessage(error) + L")");
        return kExitBadRequest;
    }

    std::wstring summary = L"ｼﾞｮﾌﾞ " + std::to_wstring(jobs.jobs.size()) + L"個 (" +
                           std::to_wstring(plan.projects.size()) + L"個のVBPﾌｧｲﾙ、ｴｰｼﾞｪﾝﾄ " +
                           std::to_wstring(arguments.agents) + L"台、各 " +
                           std::to_wstring(planOptions.lanes) + L"ﾚｰﾝ): " + arguments.pipelineFile + L"\n";
    summary += L"ｼﾞｮﾌﾞの最長の連なり: " + std::to_wstring(jobs.longestJobChain) + L"個\n";
    summary += L"予測の長さ: " + LengthText(jobs.simulatedSeconds) + L" (ｴｰｼﾞｪﾝﾄ 1台なら " +
               LengthText(jobs.oneAgentSeconds) + L"、下限 " + LengthText(jobs.lowerBoundSeconds) + L")\n";
    size_t known = 0;
    for (const std::optional<double>& duration : options.durations) known += duration ? 1 : 0;
    if (!arguments.durationTraces.empty() || known > 0) {
        summary += L"ﾋﾞﾙﾄﾞ時間: ﾄﾚｰｽから " + std::to_wstring(known) + L"個、ほかは同じ時間とする\n";
    }
    if (!listFiles.empty()) {
        summary +=
            L"ﾌﾟﾛｼﾞｪｸﾄのﾘｽﾄがｺﾏﾝﾄﾞﾗｲﾝに収まらないｼﾞｮﾌﾞは、ﾘｽﾄをﾌｧｲﾙで渡します "
            L"(ﾊﾟｲﾌﾟﾗｲﾝと一緒にｺﾐｯﾄするか、GitLab では計画するｼﾞｮﾌﾞの成果物にしてください):\n";
        for (const std::wstring& file : listFiles) summary += L"    " + file + L"\n";
    }
    if (!jobs.keptTogether.empty()) {
        summary += L"出力がﾁｪｯｸｱｳﾄの外にあるため、使う側と1つのｼﾞｮﾌﾞにまとめたもの:\n";
        for (size_t position : jobs.keptTogether)
            summary += L"    " + plan.projects[position].fullPath + L"\n";
    }
    out.WriteText(summary);
    return kExitAllBuilt;
}

}  // namespace lumbrel

#include "console/unattended_batch.h"

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "batch/batch_engine.h"
#include "batch/only_projects.h"
#include "batch/output_registration.h"
#include "batch/batch_record.h"
#include "batch/project_build.h"
#include "batch/record_listener.h"
#include "catalogue/project_search.h"
#include "catalogue/search_scope.h"
#include "console/console_stop.h"
#include "console/junit_report.h"
#include "console/junit_report_file.h"
#include "console/only_list.h"
#include "console/pipeline_run.h"
#include "console/plan_listing.h"
#include "console/trace_file.h"
#include "settings/builder_location.h"
#include "settings/program_settings.h"
#include "settings/settings_file.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/type_library.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

constexpr wchar_t kStopKeys[] = L"Ctrl+C か Ctrl+Break";

// One project of the run, as the search found it.
struct ProjectResult {
    std::wstring fullPath;
};

// The suite's name: the directory without its final backslash, but a drive's
// root keeps its own ("C:\").
std::wstring DirectoryName(std::wstring path) {
    if (path.size() > RootLength(path) && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring Timestamp(const SYSTEMTIME& at) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02u", at.wYear, at.wMonth, at.wDay, at.wHour,
                  at.wMinute, at.wSecond);
    return text;
}

std::wstring ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

// Whether a file can be written there, checked before the first build so a
// report that cannot be written is found out at once, not after hours.
bool CanWrite(const std::wstring& path) {
    const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    file.reset();
    if (!existed) DeleteFileW(path.c_str());
    return true;
}

// Whether two report paths name one file, by the file's identity: a name
// that does not exist yet is made for the moment (CanWrite has shown that it
// can be), so a short name, a link or a relative path is seen through too.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    const bool existed = GetFileAttributesW(a.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!existed) {
        FileHandle made(CreateFileW(a.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!made) return false;
    }
    const std::optional<FileIdentity> first = IdentifyFile(a);
    const std::optional<FileIdentity> second = IdentifyFile(b);
    if (!existed) DeleteFileW(a.c_str());
    return first && second && *first == *second;
}

// A program CreateProcess can start: an executable image, or a batch file,
// which it hands to the command interpreter.
bool IsProgram(const std::wstring& path) {
    DWORD kind = 0;
    if (GetBinaryTypeW(path.c_str(), &kind)) return true;
    const size_t dot = path.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : path.substr(dot);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (lstrcmpiW(extension.c_str(), L".bat") == 0 || lstrcmpiW(extension.c_str(), L".cmd") == 0);
}

bool IsDevicePath(const std::wstring& path) {
    return path.size() >= 4 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && path[2] == L'.' &&
           IsPathSeparator(path[3]);
}

// The directory made absolute, when it exists and is one. The long-path
// prefix goes where a plain path says the same: the builders and the report
// get the path as other programs write it.
std::optional<std::wstring> ExistingDirectory(const std::wstring& given, TextOutput& errors) {
    if (IsDevicePath(given)) {
        errors.WriteLine(
            L"ﾃﾞﾊﾞｲｽのﾊﾟｽ (\\\\.\\) は使えません: " + given +
            L"。C:\\Work のようなﾄﾞﾗｲﾌﾞのﾊﾟｽか \\\\server\\share のような UNC ﾊﾟｽを指定してください。");
        return std::nullopt;
    }
    std::wstring directory = FullPathName(given);
    if (directory.empty()) directory = given;
    if (const std::wstring plain = PlainPathForm(directory);
        plain != directory && (HasDriveLetter(plain) || IsUncPath(plain))) {
        directory = plain;
    }
    const DWORD attributes = GetFileAttributesW(LongPathForm(directory).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errors.WriteLine(L"ﾃﾞｨﾚｸﾄﾘが見つかりません: " + directory + L"。存在するﾃﾞｨﾚｸﾄﾘを指定してください。");
        return std::nullopt;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errors.WriteLine(directory + L" はﾃﾞｨﾚｸﾄﾘではありません。ﾌﾟﾛｼﾞｪｸﾄのあるﾃﾞｨﾚｸﾄﾘを指定してください。");
        return std::nullopt;
    }
    return directory;
}

// The builder the window would find, with the settings file's "ﾋﾞﾙﾄﾞ" values
// as this run's switches override them.
std::optional<BuildOptions> ChosenBuilder(const BatchArguments& arguments, const ProgramSettings& settings,
                                          Services& services, TextOutput& errors) {
    const bool use32 = *arguments.use32;
    const BuilderLocations builders = LocateBuilders(settings, services);
    if (!(use32 ? builders.found32 : builders.found16)) {
        errors.WriteLine(use32 ? L"32ﾋﾞｯﾄ版のﾋﾞﾙﾀﾞ (VB32.EXE) が見つかりません。Windows ﾃﾞｨﾚｸﾄﾘの VB.INI の "
                                 L"[Visual Basic] に vb32location か vbpath を書くか、Lumbrel.INI の "
                                 L"[Visual Basic] に sVB32location を書いてください。"
                               : L"16ﾋﾞｯﾄ版のﾋﾞﾙﾀﾞ (VB.EXE) が見つかりません。Windows ﾃﾞｨﾚｸﾄﾘの VB.INI の "
                                 L"[Visual Basic] に vb16location か vbpath を書くか、Lumbrel.INI の "
                                 L"[Visual Basic] に sVB16location を書いてください。");
        return std::nullopt;
    }
    BuildOptions options;
    options.builderPath = use32 ? builders.VB32Exe : builders.VB16Exe;
    if (!IsProgram(options.builderPath)) {
        errors.WriteLine(
            L"ﾋﾞﾙﾀﾞ " + options.builderPath +
            L" はﾌﾟﾛｸﾞﾗﾑではありません。VB.INI か Lumbrel.INI の [Visual Basic] のﾊﾟｽを確かめてください。");
        return std::nullopt;
    }
    options.captureErrors = arguments.capture || settings.iCaptureErrors != 0;
    // A build server cancels a run by ending us: what we started ends with it,
    // or a retry meets IDEs still writing its object files.
    options.endBuildersWithUs = true;
    if (arguments.timeoutSeconds) {
        options.timeLimitSeconds = *arguments.timeoutSeconds;
    } else if (settings.iTimeoutSeconds > 0) {
        options.timeLimitSeconds = static_cast<std::uint32_t>(settings.iTimeoutSeconds);
    }
    return options;
}

// What the console shows of a batch: a line as each project ends, into the
// console and the record alike; the JUnit report told of each project
// (report may be null); the totals.
class ConsoleListener final : public RecordListener {
public:
    ConsoleListener(const std::vector<BatchProject>& projects, std::vector<ProjectResult>& results,
                    BatchRecord& record, JUnitReportFile* report, TraceFile* trace, Services& services,
                    std::uint32_t startedTick, TextOutput& out, TextOutput& errors)
        : RecordListener(projects, &record),
          results_(results),
          report_(report),
          trace_(trace),
          services_(services),
          startedTick_(startedTick),
          out_(out),
          errors_(errors) {}

    void OnStarted(size_t project) override {
        RecordListener::OnStarted(project);
        if (trace_) trace_->Changed(Timeline());
    }
    void OnEnded(size_t project, const ProjectEnd& end) override {
        RecordListener::OnEnded(project, end);
        const std::wstring& fullPath = results_[ProjectAt(project).listIndex].fullPath;
        if (report_) report_->ProjectEnded(ProjectAt(project).listIndex, end, Elapsed());
        if (trace_) trace_->Changed(Timeline());
        if (const auto errorsLine = RowOf(end.kind).errorsLine) errors_.WriteLine(fullPath + L": " + errorsLine(end));
        const std::wstring line = ConsoleLineOf(fullPath, end);
        out_.WriteLine(line);
        for (const ReferenceMismatch& mismatch : end.mismatches) out_.WriteLine(L"    " + MismatchText(mismatch));
        if (RowOf(end.kind).failed) failures_.push_back(line);
    }
    void OnBuildersEnded(size_t) override { errors_.WriteLine(L"実行中のﾋﾞﾙﾀﾞを終了しました。"); }
    void OnBuildNotesGivenUp(const std::wstring& text) override {
        RecordListener::OnBuildNotesGivenUp(text);
        errors_.WriteLine(text);
    }

    // The lines of the projects that failed the run, in the order they ended.
    const std::vector<std::wstring>& Failures() const noexcept { return failures_; }

private:
    ProjectResult& ResultOf(size_t project) { return results_[ProjectAt(project).listIndex]; }
    std::uint32_t Elapsed() { return services_.TickCount() - startedTick_; }

    std::vector<ProjectResult>& results_;
    JUnitReportFile* report_;
    TraceFile* trace_;
    Services& services_;
    std::uint32_t startedTick_;
    TextOutput& out_;
    TextOutput& errors_;
    std::vector<std::wstring> failures_;
};

// The copy of the page beside /log FILE: FILE.html, or FILE's own name with
// ".html" after it where that would be FILE itself.
std::wstring PageCopyPath(const std::wstring& logPath) {
    const std::wstring page = TimelinePagePath(logPath);
    return lstrcmpiW(page.c_str(), logPath.c_str()) == 0 ? logPath + L".html" : page;
}

// The run's last words on standard error, where a build server's log is read
// from its end: what failed, and where the record and its page are.
void WriteRunSummary(const std::vector<std::wstring>& failures, const std::wstring& recordPath,
                     const std::wstring& pagePath, TextOutput& errors) {
    std::wstring text;
    if (!failures.empty()) {
        text += L"失敗したﾌﾟﾛｼﾞｪｸﾄ " + std::to_wstring(failures.size()) + L"個:\n";
        for (const std::wstring& line : failures) text += L"    " + line + L"\n";
    }
    if (!recordPath.empty()) text += L"ﾋﾞﾙﾄﾞの記録: " + recordPath + L"\n";
    if (!pagePath.empty()) text += L"ﾋﾞﾙﾄﾞの経過: " + pagePath + L"\n";
    errors.WriteText(text);
}

// Step 1, for a run that builds: the builder, and report files that can be
// written and are not one file under two switches. Before the search, which
// may take minutes on a share, so that a typing error is told at once.
std::optional<BuildOptions> CheckFiles(const BatchArguments& arguments, const ProgramSettings& settings,
                                       Services& services, TextOutput& errors) {
    std::optional<BuildOptions> options = ChosenBuilder(arguments, settings, services, errors);
    if (!options) return std::nullopt;
    for (const std::wstring* report : {&arguments.junitPath, &arguments.logPath, &arguments.tracePath}) {
        if (!report->empty() && !CanWrite(*report)) {
            errors.WriteLine(L"ﾌｧｲﾙに書き込めません: " + *report +
                             L"。書き込めるﾌｫﾙﾀﾞのﾌｧｲﾙ名を指定してください。");
            return std::nullopt;
        }
    }
    const std::pair<const wchar_t*, const std::wstring*> files[] = {
        {L"/junit", &arguments.junitPath}, {L"/log", &arguments.logPath}, {L"/trace", &arguments.tracePath}};
    for (size_t a = 0; a < std::size(files); ++a) {
        for (size_t b = a + 1; b < std::size(files); ++b) {
            if (files[a].second->empty() || files[b].second->empty() ||
                !SameFile(*files[a].second, *files[b].second))
                continue;
            errors.WriteLine(std::wstring(files[a].first) + L" と " + files[b].first + L" が同じﾌｧｲﾙです: " +
                             *files[a].second + L" と " + *files[b].second + L"。別々のﾌｧｲﾙを指定してください。");
            return std::nullopt;
        }
    }
    return options;
}

struct FoundProjects {
    std::wstring base;  // the searched directory as the search spells it
    std::vector<ProjectResult> results;
};

// Step 2: the window's own search, so the list is the window's for that
// scope; a stop ends it at its next yield. Nothing when nothing was found
// and no stop explains it.
std::optional<FoundProjects> SearchProjects(const BatchArguments& arguments, const std::wstring& directory,
                                            bool builds, Services& services, ConsoleStop& stop,
                                            TextOutput& errors) {
    SearchOptions searchOptions;
    searchOptions.excludedFolders = arguments.excludedFolders;
    searchOptions.stopRequested = [&stop] { return stop.StopRequested(); };
    ProjectSearch search(services, directory, ScopeOfOption(arguments.scope), std::move(searchOptions));
    FoundProjects found;
    found.base = search.Base();
    // A build's log shows that a long search is under way and a stop is
    // heard. Not for /list and /plan, whose output a script reads: their
    // standard error stays empty unless something is wrong.
    if (builds) {
        errors.WriteLine(L"VBPﾌｧｲﾙを探しています: " + search.Base() + L" (" + std::wstring(kStopKeys) +
                         L" で停止)");
    }
    search.Run([&found](const std::wstring& fullPath) {
        ProjectResult result;
        result.fullPath = fullPath;
        found.results.push_back(std::move(result));
    });
    if (found.results.empty() && !stop.StopRequested()) {
        errors.WriteLine(L"VBPﾌｧｲﾙが見つかりません: " + directory + L" (/scope " +
                         std::to_wstring(arguments.scope) + L")。ﾃﾞｨﾚｸﾄﾘか /scope を確かめてください。");
        return std::nullopt;
    }
    return found;
}

std::vector<std::wstring> PathsOf(const std::vector<ProjectResult>& results) {
    std::vector<std::wstring> paths;
    for (const ProjectResult& result : results) paths.push_back(result.fullPath);
    return paths;
}

// Step 3, /list: one write for the whole list, since a line at a time would
// cost a system call (a wineserver round trip under Wine) per project.
int ListProjects(const std::vector<ProjectResult>& results, const ConsoleStop& stop, TextOutput& out) {
    std::wstring list;
    for (const ProjectResult& result : results) list += result.fullPath + L"\n";
    out.WriteText(list);
    return stop.StopRequested() ? kExitStopped : kExitAllBuilt;
}

// Step 4, /plan: the plan, with what the reference check would find.
int ListPlan(const BatchArguments& arguments, const ProgramSettings& settings,
             const std::vector<ProjectResult>& results, Services& services, const ConsoleStop& stop,
             TextOutput& out) {
    const BatchOptions options = MakeBatchOptions(ChosenRequest(arguments, settings));
    const BuildPlan plan = MakeBuildPlan(PathsOf(results), options.plan);
    std::wstring listing = PlanListing(plan, options.plan);
    if (options.engine.checkReferences) {
        listing += PlanChecksListing(plan, MismatchesWithCurrentOutputs(plan, [&](const std::wstring& output) {
                                         return services.ReadTypeLibrary(output);
                                     }));
    }
    out.WriteText(listing);
    return stop.StopRequested() ? kExitStopped : kExitAllBuilt;
}

// Step 5: the batch, as the window builds it, with the record, the report
// and the trace of it.
// With /register, before the first build: each output of another job that
// the job's projects refer to by type library, registered here as /MAKE
// registered it where it was built. One that fails fails the projects that
// needed it, with the system's reason; one that is not there is left to the
// check of what the other jobs bring.
void RegisterOutputsOfOtherJobs(const std::vector<OutputToRegister>& outputs, std::vector<BatchProject>& projects,
                                TextOutput& errors) {
    ComApartment com;
    com.Enter();
    for (const OutputToRegister& output : outputs) {
        if (GetFileAttributesW(LongPathForm(output.output).c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        const wchar_t* way = RegistrationWayName(RegistrationKindOf(output.output));
        const std::optional<std::wstring> failure = RegisterOutput(output.output);
        if (!failure) {
            errors.WriteLine(L"登録しました (" + std::wstring(way) + L"): " + output.output);
            continue;
        }
        errors.WriteLine(L"登録できません (" + std::wstring(way) + L"): " + output.output + L" (" + *failure + L")");
        for (size_t user : output.users) {
            if (!projects[user].unregisteredOutput.empty()) continue;
            projects[user].unregisteredOutput = output.output;
            projects[user].registrationError = *failure;
        }
    }
}

int BuildProjects(const BatchArguments& arguments, const ProgramSettings& settings, const BuildOptions& build,
                  const std::wstring& directory, FoundProjects& found, const std::vector<bool>& chosen,
                  Services& services, ConsoleStop& stop, TextOutput& out, TextOutput& errors) {
    // The plan reads the whole tree; the batch, the record and the report are
    // of the projects chosen (all of them without /only), in their order.
    const std::vector<std::wstring> allPaths = PathsOf(found.results);
    std::vector<ProjectResult> results;
    std::vector<size_t> listIndices(found.results.size());
    for (size_t i = 0; i < found.results.size(); ++i) {
        listIndices[i] = results.size();
        if (chosen[i]) results.push_back(found.results[i]);
    }
    const std::vector<std::wstring> paths = PathsOf(results);
    const SYSTEMTIME started = LocalNow();
    const std::uint32_t startedTick = services.TickCount();
    // The window's record of the batch, in its usual place and with /log there too.
    BatchRequest request = ChosenRequest(arguments, settings);
    request.build = build;
    // A job's share needs the graph: what it uses of the others, and its own
    // projects one after what each uses.
    if (!arguments.only.empty()) request.dependencyOrder = true;
    const BatchOptions options = MakeBatchOptions(request);
    const BuildPlan plan = MakeBuildPlan(allPaths, options.plan);
    BatchRecord record(request.recordFolder, started, build, results.size(), options.orderName);
    if (!arguments.logPath.empty() && !record.AlsoWriteTo(arguments.logPath)) {
        errors.WriteLine(L"ﾌｧｲﾙに書き込めません: " + arguments.logPath +
                         L"。書き込めるﾌｫﾙﾀﾞのﾌｧｲﾙ名を指定してください。");
        return kExitBadRequest;
    }
    std::optional<JUnitReportFile> report;
    if (!arguments.junitPath.empty()) {
        JUnitSuite suite;
        suite.name = DirectoryName(directory);
        suite.timestamp = Timestamp(started);
        suite.hostname = ComputerName();
        report.emplace(arguments.junitPath, std::move(suite), paths, found.base, services, errors);
    }
    out.WriteLine(std::to_wstring(results.size()) + L"個のVBPﾌｧｲﾙをﾋﾞﾙﾄﾞします: " + build.builderPath);
    if (options.recordsPlan) record.AddPlan(plan);
    std::vector<BatchProject> projects = BatchProjectsOf(plan, listIndices);
    if (!arguments.only.empty()) {
        std::vector<bool> chosenInPlan;
        for (const PlannedProject& planned : plan.projects) chosenInPlan.push_back(chosen[planned.listIndex]);
        const std::vector<BatchProject> whole = std::move(projects);
        projects = OnlyProjects(whole, chosenInPlan);
        if (arguments.registerOutputs)
            RegisterOutputsOfOtherJobs(OutputsToRegister(whole, chosenInPlan), projects, errors);
    }
    std::optional<TraceFile> trace;
    if (!arguments.tracePath.empty()) trace.emplace(arguments.tracePath, projects, found.base, services);
    ConsoleListener listener(projects, results, record, report ? &*report : nullptr, trace ? &*trace : nullptr,
                             services, startedTick, out, errors);
    if (!arguments.logPath.empty()) listener.AlsoWritePageTo(PageCopyPath(arguments.logPath));
    listener.DescribeBatch(TimelineSetupOf(directory, options.engine));
    BatchEngine engine(projects, options.engine, services, stop.Request(), listener);
    engine.Run();
    const BatchTotals& totals = engine.Totals();
    const bool stopped = stop.StopRequested();
    record.Finish(LocalNow(), totals, stopped);
    const std::wstring pagePath = listener.FinishTimeline();
    out.WriteLine(totals.Text() +
                  (stopped ? std::wstring(L" (") + stop.KeyName() + L" で停止)" : std::wstring()));

    int exitCode = stopped ? kExitStopped : (totals.Failures() > 0 ? kExitSomeFailed : kExitAllBuilt);
    // The server would miss the report: not a clean run.
    if (report && !report->Finish(services.TickCount() - startedTick) && exitCode == kExitAllBuilt)
        exitCode = kExitSomeFailed;
    if (trace) {
        if (const DWORD error = trace->Finish(listener.Timeline()); error != 0) {
            errors.WriteLine(L"ﾄﾚｰｽを書き込めません: " + arguments.tracePath + L" (" + SystemMessage(error) + L")");
            if (exitCode == kExitAllBuilt) exitCode = kExitSomeFailed;
        }
    }
    WriteRunSummary(listener.Failures(), record.Path(), pagePath, errors);
    return exitCode;
}

}  // namespace

int RunLumbrelBatch(const std::vector<std::wstring>& args, Services& services, TextOutput& out,
                    TextOutput& errors) {
    const ParsedArguments parsed = ParseBatchArguments(args);
    if (parsed.help) {
        out.WriteText(kBatchUsage);
        return kExitAllBuilt;
    }
    if (!parsed.arguments) {
        errors.WriteLine(parsed.error);
        errors.WriteText(kBatchUsage);
        return kExitBadRequest;
    }
    return RunUnattendedBatch(*parsed.arguments, services, out, errors);
}

int RunUnattendedBatch(const BatchArguments& arguments, Services& services, TextOutput& out,
                       TextOutput& errors) {
    const std::optional<std::wstring> directory = ExistingDirectory(arguments.directory, errors);
    if (!directory) return kExitBadRequest;

    // Read once, and only for a run that needs them (a list needs none). Read
    // only: the window's start-up would move the file into place first, but a
    // build server's run leaves the user's settings as they are.
    ProgramSettings settings;
    if (!arguments.listOnly || arguments.planOnly) LoadSettings(settings);

    const bool builds = !arguments.listOnly && !arguments.planOnly && arguments.pipelineEngine.empty();
    std::optional<BuildOptions> options;
    if (builds) {
        options = CheckFiles(arguments, settings, services, errors);
        if (!options) return kExitBadRequest;
    }
    ConsoleStop stop(errors);
    std::optional<FoundProjects> found = SearchProjects(arguments, *directory, builds, services, stop, errors);
    if (!found) return kExitBadRequest;
    // /plan with /list prints the plan.
    if (arguments.listOnly && !arguments.planOnly) return ListProjects(found->results, stop, out);
    if (arguments.planOnly) return ListPlan(arguments, settings, found->results, services, stop, out);
    if (!arguments.pipelineEngine.empty())
        return WritePipeline(arguments, settings, found->base, PathsOf(found->results), out, errors);
    std::vector<bool> chosen(found->results.size(), true);
    if (!arguments.only.empty()) {
        OnlyChoice only = ChooseOnly(arguments.only, found->base, PathsOf(found->results));
        if (only.chosen.empty()) {
            errors.WriteLine(only.error);
            return kExitBadRequest;
        }
        chosen = std::move(only.chosen);
    }
    return BuildProjects(arguments, settings, *options, *directory, *found, chosen, services, stop, out, errors);
}

}  // namespace lumbrel

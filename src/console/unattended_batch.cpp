#include "console/unattended_batch.h"

#include <windows.h>

#include <cstdio>

#include "batch/project_build.h"
#include "catalogue/project_search.h"
#include "catalogue/search_scope.h"
#include "console/console_stop.h"
#include "console/junit_report.h"
#include "settings/builder_location.h"
#include "settings/program_settings.h"
#include "settings/settings_file.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

struct ProjectResult {
    std::wstring fullPath;
    const wchar_t* outcome = kOutcomeNotRun;
    std::uint32_t milliseconds = 0;
    std::optional<DWORD> exitCode;
    std::wstring capturedText;
};

// The suite's name: the directory without its final backslash, but a
// drive's root keeps its own ("C:\\").
std::wstring DirectoryName(std::wstring path) {
    if (path.size() > RootLength(path) && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring ExitCodeText(DWORD code) {
    if (code < 0x10000) return std::to_wstring(code);
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return hex;
}

// "12.3": the console line's seconds, whatever the locale.
std::wstring TenthsText(std::uint32_t milliseconds) {
    const std::uint32_t tenths = (milliseconds + 50) / 100;
    return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10);
}

// Whether a file can be written there, checked before the first build so a
// report that could not be written is found out at once, not after hours.
bool CanWrite(const std::wstring& path) {
    const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    file.reset();
    if (!existed) DeleteFileW(path.c_str());
    return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::wstring LocalTimestamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

std::wstring ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

JUnitCase ReportCase(const ProjectResult& result, const std::wstring& base) {
    JUnitCase testCase;
    testCase.name = result.fullPath.substr(std::min(base.size(), result.fullPath.size()));
    const size_t folderEnd = testCase.name.rfind(L'\\');
    testCase.classname = folderEnd == std::wstring::npos ? L"." : testCase.name.substr(0, folderEnd);
    testCase.milliseconds = result.milliseconds;
    if (result.outcome == kOutcomeBuilt) {
        testCase.result = JUnitCase::Result::Passed;
    } else if (result.outcome == kOutcomeNotRun) {
        testCase.result = JUnitCase::Result::Skipped;
        testCase.message = kOutcomeNotRun;
    } else {
        testCase.result = JUnitCase::Result::Failed;
        testCase.type = result.outcome;
        testCase.message = result.exitCode ? std::wstring(result.outcome) + L" (終了ｺｰﾄﾞ " +
                                                 ExitCodeText(*result.exitCode) + L")"
                                           : std::wstring(result.outcome) + L" (ﾋﾞﾙﾀﾞを起動できません)";
        testCase.text = result.capturedText;
    }
    return testCase;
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
    std::wstring directory = FullPathName(arguments.directory);
    if (directory.empty()) directory = arguments.directory;
    const DWORD attributes = GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errors.WriteLine(L"ﾃﾞｨﾚｸﾄﾘが見つかりません: " + directory + L"。存在するﾃﾞｨﾚｸﾄﾘを指定してください。");
        return kExitBadRequest;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errors.WriteLine(directory + L" はﾃﾞｨﾚｸﾄﾘではありません。ﾌﾟﾛｼﾞｪｸﾄのあるﾃﾞｨﾚｸﾄﾘを指定してください。");
        return kExitBadRequest;
    }

    BuildOptions options;
    std::wstring builderName;
    if (!arguments.listOnly) {
        // Read only: the window's start-up would move the file into place
        // first, but a build server's run leaves the user's settings as they are.
        ProgramSettings settings;
        LoadSettings(settings);
        const bool use32 = *arguments.use32;
        const BuilderLocations builders = LocateBuilders(settings, services);
        if (!(use32 ? builders.found32 : builders.found16)) {
            errors.WriteLine(
                use32 ? L"32ﾋﾞｯﾄ版のﾋﾞﾙﾀﾞ (VB32.EXE) が見つかりません。Windows ﾃﾞｨﾚｸﾄﾘの VB.INI の "
                        L"[Visual Basic] に vb32location か vbpath を書くか、Lumbrel.INI の "
                        L"[Visual Basic] に sVB32location を書いてください。"
                      : L"16ﾋﾞｯﾄ版のﾋﾞﾙﾀﾞ (VB.EXE) が見つかりません。Windows ﾃﾞｨﾚｸﾄﾘの VB.INI の "
                        L"[Visual Basic] に vb16location か vbpath を書くか、Lumbrel.INI の "
                        L"[Visual Basic] に sVB16location を書いてください。");
            return kExitBadRequest;
        }
        options.builderPath = use32 ? builders.VB32Exe : builders.VB16Exe;
        const size_t nameStart = options.builderPath.find_last_of(L"\\/:");
        builderName =
            nameStart == std::wstring::npos ? options.builderPath : options.builderPath.substr(nameStart + 1);
        for (const std::wstring* report : {&arguments.junitPath, &arguments.logPath}) {
            if (!report->empty() && !CanWrite(*report)) {
                errors.WriteLine(L"ﾌｧｲﾙに書き込めません: " + *report +
                                 L"。書き込めるﾌｫﾙﾀﾞのﾌｧｲﾙ名を指定してください。");
                return kExitBadRequest;
            }
        }
    }

    ConsoleStop stop(builderName, errors);
    // The window's own search, so the list is the window's for that scope.
    ProjectSearch search(services, directory, ScopeOfOption(arguments.scope));
    const std::wstring& base = search.Base();
    std::vector<std::wstring> projects;
    search.Run([&projects](const std::wstring& fullPath) { projects.push_back(fullPath); });
    if (projects.empty()) {
        if (stop.StopRequested()) return kExitStopped;
        errors.WriteLine(L"VBPﾌｧｲﾙが見つかりません: " + directory + L" (/scope " +
                         std::to_wstring(arguments.scope) + L")。ﾃﾞｨﾚｸﾄﾘか /scope を確かめてください。");
        return kExitBadRequest;
    }
    if (arguments.listOnly) {
        // One write for the whole list: a line at a time would cost a system
        // call (a wineserver round trip under Wine) per project.
        std::wstring list;
        for (const std::wstring& project : projects) list += project + L"\n";
        out.WriteText(list);
        return stop.StopRequested() ? kExitStopped : kExitAllBuilt;
    }

    out.WriteLine(options.builderPath + L" /MAKE: " + std::to_wstring(projects.size()) + L"個のVBPﾌｧｲﾙ");
    const std::uint32_t batchStarted = services.TickCount();
    std::vector<ProjectResult> results(projects.size());
    for (size_t i = 0; i < projects.size(); ++i) results[i].fullPath = projects[i];
    size_t built = 0, failed = 0, timedOut = 0;
    for (ProjectResult& result : results) {
        if (stop.StopRequested()) break;
        const std::uint32_t started = services.TickCount();
        const ProjectBuild build = BuildProject(result.fullPath, options, services);
        result.milliseconds = services.TickCount() - started;
        result.exitCode = build.exitCode;
        switch (build.outcome) {
            case BuildOutcome::Built:
                result.outcome = kOutcomeBuilt;
                ++built;
                break;
            default:
                result.outcome = kOutcomeFailed;
                ++failed;
                break;
        }
        out.WriteLine(std::wstring(result.outcome) + L"  " + TenthsText(result.milliseconds) + L"s  " +
                      result.fullPath);
    }
    const size_t notRun = results.size() - built - failed - timedOut;
    for (const ProjectResult& result : results) {
        if (result.outcome == kOutcomeNotRun)
            out.WriteLine(std::wstring(kOutcomeNotRun) + L"  -  " + result.fullPath);
    }
    const bool stopped = stop.StopRequested();
    out.WriteLine(std::wstring(kOutcomeBuilt) + L" " + std::to_wstring(built) + L"、" + kOutcomeFailed +
                  L" " + std::to_wstring(failed) + L"、" + kOutcomeTimedOut + L" " +
                  std::to_wstring(timedOut) + L"、" + kOutcomeNotRun + L" " + std::to_wstring(notRun) +
                  (stopped ? L" (Ctrl+C で停止)" : L""));

    int exitCode = stopped ? kExitStopped : (failed + timedOut > 0 ? kExitSomeFailed : kExitAllBuilt);
    if (!arguments.junitPath.empty()) {
        JUnitSuite suite;
        suite.name = DirectoryName(directory);
        suite.timestamp = LocalTimestamp();
        suite.hostname = ComputerName();
        suite.milliseconds = services.TickCount() - batchStarted;
        for (const ProjectResult& result : results) suite.cases.push_back(ReportCase(result, base));
        if (!WriteWholeFile(arguments.junitPath, JUnitXml(suite))) {
            errors.WriteLine(L"JUnit ﾚﾎﾟｰﾄを書けませんでした: " + arguments.junitPath +
                             L"。ﾌｫﾙﾀﾞと空き容量を確かめてください。");
            if (exitCode == kExitAllBuilt) exitCode = kExitSomeFailed;
        }
    }
    return exitCode;
}

}  // namespace lumbrel

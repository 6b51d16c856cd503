#include "batch/project_build.h"

#include <windows.h>

#include <utility>

#include "batch/command_line_paths.h"
#include "batch/run_and_wait.h"
#include "catalogue/trim_at_null.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

// The IDE writes its error file in the ANSI code page of the Japanese target.
constexpr UINT kErrorTextCodePage = 932;
// Errors worth reading fit well within this; a runaway file is cut here.
constexpr DWORD kMostErrorBytes = 1 << 20;
// The longest limit the runner's millisecond clock can count (49 days).
constexpr std::uint32_t kMostLimitSeconds = 4000000;

// A file of our own in the temporary folder, made empty so the name is ours.
std::optional<std::wstring> MakeErrorFile() {
    const std::wstring folder = TemporaryFolder();
    if (folder.empty()) return std::nullopt;
    std::wstring name(MAX_PATH, L'\0');
    if (GetTempFileNameW(folder.c_str(), L"lbr", 0, name.data()) == 0) return std::nullopt;
    return TrimAtNull(std::move(name));
}

std::wstring ReadErrorText(const std::wstring& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string bytes(kMostErrorBytes, '\0');
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data(), kMostErrorBytes, &got, nullptr) || got == 0) return {};
    return FromCodePage(std::string_view(bytes.data(), got), kErrorTextCodePage);
}

}  // namespace

const wchar_t* OutcomeWord(BuildOutcome outcome) {
    switch (outcome) {
        case BuildOutcome::Built:
            return L"正常終了";
        case BuildOutcome::TimedOut:
            return L"時間切れ";
        case BuildOutcome::Failed:
            break;
    }
    return L"異常終了";
}

std::wstring BuilderCommandLine(const std::wstring& builderPath, const std::wstring& shortProjectPath,
                                const std::optional<std::wstring>& shortErrorFile) {
    std::wstring commandLine = QuotedIfSpaced(builderPath) + L" /MAKE " + QuotedIfSpaced(shortProjectPath);
    if (shortErrorFile) commandLine += L" /OUT " + QuotedIfSpaced(*shortErrorFile);
    return commandLine;
}

ProjectBuild BuildProject(const std::wstring& fullPath, const BuildOptions& options, Services& services) {
    ProjectBuild build;
    const std::uint32_t started = services.TickCount();
    // Without a short form there is nothing safe to hand the builder.
    if (const std::optional<std::wstring> shortPath = ShortPathOf(fullPath)) {
        std::optional<std::wstring> errorFile = options.captureErrors ? MakeErrorFile() : std::nullopt;
        std::optional<std::wstring> shortErrorFile = errorFile ? ShortPathOf(*errorFile) : std::nullopt;
        if (errorFile && !shortErrorFile) {
            DeleteFileW(errorFile->c_str());
            errorFile.reset();
        }

        RunOptions run;
        run.showWindow = kBuilderShowState;
        run.wait = true;
        // Exactly the builder that was found, whatever lies in a folder searched before it.
        run.applicationName = options.builderPath;
        if (options.timeLimitSeconds && *options.timeLimitSeconds > 0)
            run.timeLimitMs = *options.timeLimitSeconds > kMostLimitSeconds
                                  ? kMostLimitSeconds * 1000u
                                  : *options.timeLimitSeconds * 1000u;
        const RunResult ran =
            RunProgram(BuilderCommandLine(options.builderPath, *shortPath, shortErrorFile), run, services);
        if (ran.ended) build.exitCode = ran.exitCode;
        if (ran.Succeeded()) build.outcome = BuildOutcome::Built;
        if (ran.timedOut) build.outcome = BuildOutcome::TimedOut;

        if (errorFile) {
            build.errorText = ReadErrorText(*errorFile);
            DeleteFileW(errorFile->c_str());
        }
    }
    build.seconds = static_cast<double>(services.TickCount() - started) / 1000.0;
    return build;
}

}  // namespace lumbrel

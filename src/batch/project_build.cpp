#include "batch/project_build.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "batch/command_line_paths.h"
#include "batch/run_and_wait.h"
#include "catalogue/trim_at_null.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

// The IDE writes its error file in the ANSI code page of the Japanese target.
constexpr UINT kErrorTextCodePage = 932;
// Errors worth reading fit well within this; a runaway file is cut here.
constexpr DWORD kMostErrorBytes = 1 << 20;
// The longest limit the runner's millisecond clock can count (about 49.7 days).
constexpr std::uint32_t kMostLimitSeconds = 4294967;

// A file of our own in the temporary folder, made empty so the name is ours;
// otherwise why there is none, in the record's words.
std::optional<std::wstring> MakeErrorFile(std::wstring& whyNot) {
    const std::wstring folder = TemporaryFolder();
    if (folder.empty()) {
        whyNot = L"一時ﾌｫﾙﾀﾞがわかりません";
        return std::nullopt;
    }
    std::wstring name(MAX_PATH, L'\0');
    if (GetTempFileNameW(folder.c_str(), L"lbr", 0, name.data()) == 0) {
        whyNot = L"一時ﾌｫﾙﾀﾞ " + folder + L" にﾌｧｲﾙを作れません (" + SystemMessage(GetLastError()) + L")";
        return std::nullopt;
    }
    return TrimAtNull(std::move(name));
}

// How many of the bytes form whole characters of the code page, at most limit.
size_t WholeCharacters(std::string_view bytes, size_t limit) {
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t length =
            IsDBCSLeadByteEx(kErrorTextCodePage, static_cast<BYTE>(bytes[at])) && at + 1 < bytes.size() ? 2 : 1;
        if (at + length > limit) break;
        at += length;
    }
    return at;
}

// The file's first megabyte as text, cut after its last whole character, and
// how many bytes were left out; or why it could not be read.
void ReadErrorText(const std::wstring& path, ProjectBuild& build) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) {
        build.errorTextMissing = L"ｴﾗｰﾌｧｲﾙ " + path + L" を読めません (" + SystemMessage(GetLastError()) + L")";
        return;
    }
    // One byte past the limit tells whether its last character is whole.
    std::string bytes(kMostErrorBytes + 1, '\0');
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data(), kMostErrorBytes + 1, &got, nullptr)) {
        build.errorTextMissing = L"ｴﾗｰﾌｧｲﾙ " + path + L" を読めません (" + SystemMessage(GetLastError()) + L")";
        return;
    }
    const size_t kept = WholeCharacters(std::string_view(bytes.data(), got), kMostErrorBytes);
    const std::uint64_t total = static_cast<std::uint64_t>(size.QuadPart) > got ? size.QuadPart : got;
    build.errorBytesLeftOut = total - kept;
    build.errorText = FromCodePage(std::string_view(bytes.data(), kept), kErrorTextCodePage);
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

std::wstring ExitCodeText(std::uint32_t code) {
    if (code < 0x10000) return std::to_wstring(code);
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return hex;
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
        std::optional<std::wstring> errorFile =
            options.captureErrors ? MakeErrorFile(build.errorTextMissing) : std::nullopt;
        std::optional<std::wstring> shortErrorFile = errorFile ? ShortPathOf(*errorFile) : std::nullopt;
        if (errorFile && !shortErrorFile) {
            build.errorTextMissing = L"一時ﾌｧｲﾙ " + *errorFile + L" に短いﾊﾟｽがありません";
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
        build.startError = ran.startError;
        if (ran.Succeeded()) build.outcome = BuildOutcome::Built;
        if (ran.timedOut) build.outcome = BuildOutcome::TimedOut;

        if (errorFile) {
            // A builder that never started wrote nothing: that is said already.
            if (ran.started) ReadErrorText(*errorFile, build);
            DeleteFileW(errorFile->c_str());
        }
    }
    build.seconds = static_cast<double>(services.TickCount() - started) / 1000.0;
    return build;
}

}  // namespace lumbrel

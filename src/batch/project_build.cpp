#include "batch/project_build.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "batch/builder_process.h"
#include "batch/command_line_paths.h"
#include "toolkit/trim_at_null.h"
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
            IsDBCSLeadByteEx(kErrorTextCodePage, static_cast<BYTE>(bytes[at])) && at + 1 < bytes.size() ? 2
                                                                                                        : 1;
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
        build.errorTextMissing =
            L"ｴﾗｰﾌｧｲﾙ " + path + L" を読めません (" + SystemMessage(GetLastError()) + L")";
        return;
    }
    // One byte past the limit tells whether its last character is whole.
    std::string bytes(kMostErrorBytes + 1, '\0');
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data(), kMostErrorBytes + 1, &got, nullptr)) {
        build.errorTextMissing =
            L"ｴﾗｰﾌｧｲﾙ " + path + L" を読めません (" + SystemMessage(GetLastError()) + L")";
        return;
    }
    const size_t kept = WholeCharacters(std::string_view(bytes.data(), got), kMostErrorBytes);
    const std::uint64_t total = static_cast<std::uint64_t>(size.QuadPart) > got ? size.QuadPart : got;
    build.errorBytesLeftOut = total - kept;
    build.errorText = FromCodePage(std::string_view(bytes.data(), kept), kErrorTextCodePage);
}

}  // namespace

std::wstring ExitCodeText(std::uint32_t code) {
    if (code < 0x10000) return std::to_wstring(code);
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return hex;
}

std::wstring WindowsText(const std::vector<ProcessWindow>& windows) {
    std::wstring text;
    for (const ProcessWindow& window : windows) {
        if (!window.title.empty()) text += window.title + L"\r\n";
        for (const std::wstring& line : window.texts) text += line + L"\r\n";
    }
    return text;
}

std::wstring BuilderCommandLine(const std::wstring& builderPath, const std::wstring& shortProjectPath,
                                const std::optional<std::wstring>& shortErrorFile) {
    std::wstring commandLine = QuotedIfSpaced(builderPath) + L" /MAKE " + QuotedIfSpaced(shortProjectPath);
    if (shortErrorFile) commandLine += L" /OUT " + QuotedIfSpaced(*shortErrorFile);
    return commandLine;
}

namespace {

class BuilderBuild final : public LaunchedBuild {
public:
    BuilderBuild(Services& services) : services_(services), startedTick_(services.TickCount()) {}

    HANDLE Waitable() const override { return builder_ ? builder_.Process() : nullptr; }
    bool PollIdle() override { return !builder_ || builder_.PollIdle(); }
    void End(std::uint32_t exitCode) override {
        if (builder_) builder_.EndTree(exitCode);
    }
    std::vector<std::uint32_t> ProcessIds() const override {
        return builder_ ? builder_.ProcessIds() : std::vector<std::uint32_t>{};
    }
    std::optional<std::uint64_t> ProcessorTime() const override {
        return builder_ ? builder_.ProcessorTime() : std::nullopt;
    }
    ProjectBuild Collect(bool timedOut) override {
        ProjectBuild build;
        if (builder_) {
            build.outsideJob = !builder_.InJob();
            if (timedOut) {
                build.outcome = BuildOutcome::TimedOut;
            } else if (const std::optional<std::uint32_t> exitCode = builder_.ExitCode();
                       exitCode && builder_.HasEnded()) {
                build.exitCode = exitCode;
                if (*exitCode == 0) build.outcome = BuildOutcome::Built;
            }
        }
        build.startError = startError_;
        build.notStarted = notStarted_;
        build.errorTextMissing = errorTextMissing_;
        if (errorFile_) {
            // A builder that never started wrote nothing: that is said already.
            if (builder_) ReadErrorText(*errorFile_, build);
            DeleteFileW(errorFile_->c_str());
            errorFile_.reset();
        }
        build.seconds = static_cast<double>(services_.TickCount() - startedTick_) / 1000.0;
        return build;
    }

    void Start(const std::wstring& fullPath, const BuildOptions& options) {
        // Without a short form there is nothing safe to hand the builder.
        const std::optional<std::wstring> shortPath = ShortPathOf(fullPath);
        if (!shortPath) {
            notStarted_ = WhyNoShortPath(fullPath);
            return;
        }
        errorFile_ = options.captureErrors ? MakeErrorFile(errorTextMissing_) : std::nullopt;
        const std::optional<std::wstring> shortErrorFile =
            errorFile_ ? ShortPathOf(*errorFile_) : std::nullopt;
        if (errorFile_ && !shortErrorFile) {
            errorTextMissing_ = L"一時ﾌｧｲﾙ " + *errorFile_ + L" に短いﾊﾟｽがありません";
            DeleteFileW(errorFile_->c_str());
            errorFile_.reset();
        }
        ProcessStart start;
        start.showWindow = kBuilderShowState;
        // Exactly the builder that was found, whatever lies in a folder searched before it.
        start.applicationName = options.builderPath;
        start.endWithUs = options.endBuildersWithUs;
        builder_ =
            StartedBuilder::Start(BuilderCommandLine(options.builderPath, *shortPath, shortErrorFile), start);
        if (!builder_) {
            startError_ = builder_.StartError();
            notStarted_ = L"ﾋﾞﾙﾀﾞを起動できません: " + SystemMessage(startError_);
        }
    }

private:
    Services& services_;
    std::uint32_t startedTick_;
    StartedBuilder builder_;
    std::optional<std::wstring> errorFile_;
    std::wstring errorTextMissing_;
    std::uint32_t startError_ = 0;
    std::wstring notStarted_;
};

}  // namespace

BuilderLauncher::BuilderLauncher(BuildOptions options, Services& services)
    : options_(std::move(options)), services_(services) {}

std::unique_ptr<LaunchedBuild> BuilderLauncher::Launch(const std::wstring& fullPath) {
    auto build = std::make_unique<BuilderBuild>(services_);
    build->Start(fullPath, options_);
    return build;
}

}  // namespace lumbrel

// One project built by one builder, with nothing of the window: the command
// line, the run and its outcome. The window's batch and LumbrelBatch.exe both
// build each project through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/services.h"

namespace lumbrel {

// The builders are started minimised (SW_MINIMIZE).
inline constexpr std::int16_t kBuilderShowState = 6;

enum class BuildOutcome { Built, Failed, TimedOut };

// The outcome in the window's words: "正常終了", "異常終了", "時間切れ".
const wchar_t* OutcomeWord(BuildOutcome outcome);

struct BuildOptions {
    // The builder's full path, as found at start-up.
    std::wstring builderPath;
    // Hands the builder " /OUT " and a file of ours for its error text.
    bool captureErrors = false;
    // A build still running after this many seconds is ended; nullopt or 0: no limit.
    std::optional<std::uint32_t> timeLimitSeconds;
};

struct ProjectBuild {
    BuildOutcome outcome = BuildOutcome::Failed;
    // The builder's exit code; nothing when no builder ran to its end.
    std::optional<std::uint32_t> exitCode;
    // From the start of the build to its end, by the services' clock.
    double seconds = 0;
    // With captureErrors: what the builder wrote to its /OUT file (code page 932),
    // its first megabyte cut after the last whole character.
    std::wstring errorText;
    // The bytes of the error file past the part in errorText.
    std::uint64_t errorBytesLeftOut = 0;
    // With captureErrors: why there is no error text to record; empty when it was read.
    std::wstring errorTextMissing;
    // The system's error code when the builder could not be started; 0 otherwise.
    std::uint32_t startError = 0;
};

// An exit code as both programs write it: small codes in decimal, the system's
// status codes (0xC000013A) in hex from 0x10000 on.
std::wstring ExitCodeText(std::uint32_t code);

// The command line: the builder (quoted when it holds a space), " /MAKE ",
// the project's short path and, when given, " /OUT " and the error file's
// short path.
std::wstring BuilderCommandLine(const std::wstring& builderPath, const std::wstring& shortProjectPath,
                                const std::optional<std::wstring>& shortErrorFile);

// Builds the project at fullPath, the builder started minimised and waited
// for while the window's messages are handled. A project without a short form
// fails without a builder. With captureErrors, the error file is made in the
// temporary folder, read and deleted; when it cannot be made the build runs
// without " /OUT ".
ProjectBuild BuildProject(const std::wstring& fullPath, const BuildOptions& options, Services& services);

}  // namespace lumbrel

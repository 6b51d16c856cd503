// One project built by one builder, with nothing of the window: the command
// line, the start, and the outcome once it has ended. The batch engine starts
// and awaits the builds of both programs through it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/services.h"

namespace lumbrel {

// The builders are started minimised (SW_MINIMIZE).
inline constexpr std::int16_t kBuilderShowState = 6;

// What the builder itself came to; the batch decides from it how the project
// ended (project_end.h).
enum class BuildOutcome { Built, Failed, TimedOut };

struct BuildOptions {
    // The builder's full path, as found at start-up.
    std::wstring builderPath;
    // Hands the builder " /OUT " and a file of ours for its error text.
    bool captureErrors = false;
    // A build still running after this many seconds is ended; nullopt or 0: no limit.
    std::optional<std::uint32_t> timeLimitSeconds;
    // The builders end when the program that started them does, killed or
    // not (LumbrelBatch); else a builder runs on by itself (the window).
    bool endBuildersWithUs = false;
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
    // Why no builder was started (the system's reason, or what is wrong with
    // the project's path), in the record's words; empty when one was.
    std::wstring notStarted;
    // The system would not give the builder a job of its own, so what it
    // started was not ended with it.
    bool outsideJob = false;
    // What the builder's visible windows said when the batch ended it (the box
    // it stood on, or whatever showed at its time limit): each window's title,
    // then its texts, one a line (CRLF); empty when none showed.
    std::wstring windowText;
};

// The windows' texts as ProjectBuild::windowText holds them.
std::wstring WindowsText(const std::vector<ProcessWindow>& windows);

// An exit code as both programs write it: small codes in decimal, the system's
// status codes (0xC000013A) in hex from 0x10000 on.
std::wstring ExitCodeText(std::uint32_t code);

// The command line: the builder (quoted when it holds a space), " /MAKE ",
// the project's short path and, when given, " /OUT " and the error file's
// short path.
std::wstring BuilderCommandLine(const std::wstring& builderPath, const std::wstring& shortProjectPath,
                                const std::optional<std::wstring>& shortErrorFile);

// A build whose builder was started, or could not be: what the batch waits on.
class LaunchedBuild {
public:
    virtual ~LaunchedBuild() = default;
    // Signalled once the builder has ended; null when none was started.
    virtual HANDLE Waitable() const = 0;
    // True once the builder has first been idle, or never can be.
    virtual bool PollIdle() = 0;
    // Ends the builder's whole process tree with that exit code.
    virtual void End(std::uint32_t exitCode) = 0;
    // The processes of the build (its builder's job); none for a build that
    // has no processes to look at.
    virtual std::vector<std::uint32_t> ProcessIds() const { return {}; }
    // The processor time the build has used so far (100 ns units); nothing
    // when that cannot be told.
    virtual std::optional<std::uint64_t> ProcessorTime() const { return std::nullopt; }
    // The outcome once the builder has ended; timedOut: it was ended for its limit.
    virtual ProjectBuild Collect(bool timedOut) = 0;
};

// Starts the builds of one batch. The batch engine knows builds only through
// this, so its order, lanes and stops are tested with builds that a test ends.
class BuildLauncher {
public:
    virtual ~BuildLauncher() = default;
    virtual std::unique_ptr<LaunchedBuild> Launch(const std::wstring& fullPath) = 0;
};

// The real builds: the builder started minimised, in a job of its own, with
// the project's short path. A project without a short form fails without a
// builder. With captureErrors, the error file is made in the temporary folder,
// read and deleted; when it cannot be made the build runs without " /OUT ".
class BuilderLauncher final : public BuildLauncher {
public:
    BuilderLauncher(BuildOptions options, Services& services);
    std::unique_ptr<LaunchedBuild> Launch(const std::wstring& fullPath) override;

private:
    BuildOptions options_;
    Services& services_;
};

}  // namespace lumbrel

// The process runner: starts one program from a complete command line and,
// when asked, waits for it to end while the window goes on handling its
// messages. Built on the started builder that the batch engine waits for
// several at a time; it keeps nothing between calls and knows nothing of
// projects or controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "batch/builder_process.h"
#include "toolkit/services.h"

namespace lumbrel {

struct RunOptions {
    // The started program's first show state (STARTF_USESHOWWINDOW); nullopt
    // lets the program choose.
    std::optional<std::int16_t> showWindow;
    // False returns right after the start; true waits until the program ends.
    bool wait = false;
    // Passed unchanged; nullopt means NORMAL_PRIORITY_CLASS.
    std::optional<std::uint32_t> creationFlags;
    // The program file, given to CreateProcess as the application name, so
    // that no search order can start another file of that name (quotes are
    // dropped); empty: the command line's first word names it.
    std::wstring applicationName;
    // With wait: how long the program may run, by the services' clock, before
    // it is terminated; nullopt: as long as it needs.
    std::optional<std::uint32_t> timeLimitMs;
};

struct RunResult {
    bool started = false;
    // Waited for until it ended by itself.
    bool ended = false;
    // Terminated when its time limit had passed.
    bool timedOut = false;
    // Read once the program ended; 0 otherwise.
    std::uint32_t exitCode = 0;
    // Why the program could not be started (the system's error code); 0 when it was.
    std::uint32_t startError = 0;

    bool Succeeded() const noexcept { return started && ended && exitCode == 0; }
};

// Starts the program and, with options.wait, waits for its end.
RunResult RunProgram(const std::wstring& commandLine, const RunOptions& options, Services& services);

// True only when the program was started, waited for, and ended with exit code 0.
bool RunAndWait(const std::wstring& commandLine, const RunOptions& options, Services& services);

}  // namespace lumbrel

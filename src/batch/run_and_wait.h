// The process runner: starts one program from a complete command line and,
// when asked, waits for it to end while the window goes on handling its
// messages. The only place where Lumbrel starts another process; it keeps
// nothing between calls and knows nothing of projects or controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/services.h"

namespace lumbrel {

// showWindow: the started program's first show state (STARTF_USESHOWWINDOW);
// nullopt lets the program choose. wait: false returns right after the start
// (always false then); true waits until the program ends. creationFlags:
// passed unchanged; nullopt means NORMAL_PRIORITY_CLASS.
// True only when the program was started, waited for, and ended with exit code 0.
bool RunAndWait(const std::wstring& commandLine, std::optional<std::int16_t> showWindow, bool wait,
                std::optional<std::uint32_t> creationFlags, Services& services);

}  // namespace lumbrel

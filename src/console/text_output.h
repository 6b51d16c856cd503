// Text for standard output or standard error. To a console it goes through
// WriteConsoleW, so any path shows whatever the console's code page; to a
// pipe or a file (a build server's log) it goes as UTF-8, which they read.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>

#include "toolkit/encoding.h"

namespace lumbrel {

class TextOutput {
public:
    explicit TextOutput(HANDLE handle);
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // The text and a line end. Safe from the Ctrl+C handler's thread too.
    void WriteLine(std::wstring_view text);
    // Lines already ended with "\n"; each becomes a CRLF line.
    void WriteText(std::wstring_view text);

    bool IsConsole() const noexcept { return console_; }

private:
    void WriteRaw(std::wstring_view text);

    HANDLE handle_;
    bool console_;
    std::mutex mutex_;
};

}  // namespace lumbrel

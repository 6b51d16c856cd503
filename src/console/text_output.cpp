#include "console/text_output.h"

#include <algorithm>

namespace lumbrel {

TextOutput::TextOutput(HANDLE handle) : handle_(handle) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
}

void TextOutput::WriteLine(std::wstring_view text) {
    std::wstring line(text);
    line += L"\r\n";
    const std::lock_guard<std::mutex> lock(mutex_);
    WriteRaw(line);
}

void TextOutput::WriteText(std::wstring_view text) {
    std::wstring lines;
    for (wchar_t c : text) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    WriteRaw(lines);
}

void TextOutput::WriteRaw(std::wstring_view text) {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || text.empty()) return;
    if (console_) {
        // WriteConsoleW takes a bounded count per call on older systems.
        // A surrogate pair is never split between two calls.
        constexpr size_t kChunk = 8192;
        for (size_t start = 0; start < text.size();) {
            size_t count = std::min(kChunk, text.size() - start);
            if (start + count < text.size() && IS_HIGH_SURROGATE(text[start + count - 1])) --count;
            DWORD written = 0;
            WriteConsoleW(handle_, text.data() + start, static_cast<DWORD>(count), &written, nullptr);
            start += count;
        }
        return;
    }
    const std::string bytes = ToUtf8(text);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) ||
            written == 0) {
            return;  // a reader that went away: nothing more to tell it
        }
        done += written;
    }
}

}  // namespace lumbrel

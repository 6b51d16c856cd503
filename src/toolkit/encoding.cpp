#include "toolkit/encoding.h"

#include <windows.h>

namespace lumbrel {

std::string ToCodePage(std::wstring_view text, unsigned codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) {
        WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), needed, nullptr, nullptr);
    }
    return bytes;
}

std::wstring FromCodePage(std::string_view bytes, unsigned codePage) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0) {
        MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), needed);
    }
    return text;
}

std::string ToAnsi(std::wstring_view text) {
    return ToCodePage(text, CP_ACP);
}

std::wstring FromAnsi(std::string_view bytes) {
    return FromCodePage(bytes, CP_ACP);
}

std::string ToUtf8(std::wstring_view text) {
    return ToCodePage(text, CP_UTF8);
}

std::wstring FromUtf8(std::string_view bytes) {
    return FromCodePage(bytes, CP_UTF8);
}

std::optional<std::string> ToAnsiExactly(std::wstring_view text) {
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    // UTF-8 spells every character (a lone surrogate makes the call fail), and
    // takes neither the flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL lost = FALSE;
    BOOL* askLost = utf8 ? nullptr : &lost;
    const int needed = WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, askLost);
    if (needed <= 0 || lost) return std::nullopt;
    std::string bytes(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), size, bytes.data(), needed, nullptr, askLost);
    if (lost) return std::nullopt;
    return bytes;
}

}  // namespace lumbrel

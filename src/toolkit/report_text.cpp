#include "toolkit/report_text.h"

#include <windows.h>

namespace lumbrel {

wchar_t Printable(wchar_t c) noexcept {
    const bool allowedControl = c == L'\t' || c == L'\n' || c == L'\r';
    return (c < 0x20 && !allowedControl) || c == 0xFFFE || c == 0xFFFF ? L'\xFFFD' : c;
}

std::wstring XmlEscaped(const std::wstring& text, bool attribute) {
    std::wstring out;
    out.reserve(text.size());
    AppendXmlEscaped(out, text, attribute);
    return out;
}

void AppendXmlEscaped(std::wstring& out, std::wstring_view text, bool attribute) {
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            case L'\'':
                out += L"&apos;";
                break;
            case L'\t':
            case L'\n':
            case L'\r':
                if (attribute) {
                    out += L"&#" + std::to_wstring(static_cast<unsigned>(c)) + L";";
                } else {
                    out += c;
                }
                break;
            default:
                out += Printable(c);
                break;
        }
    }
}

std::wstring SystemMessage(std::uint32_t errorCode) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message(buffer ? buffer : L"", buffer ? length : 0);
    if (buffer) LocalFree(buffer);
    for (wchar_t& c : message) {
        if (c == L'\r' || c == L'\n') c = L' ';
    }
    while (!message.empty() && (message.back() == L' ' || message.back() == L'.' || message.back() == L'。'))
        message.pop_back();
    if (message.empty()) return L"ｴﾗｰ " + std::to_wstring(errorCode);
    return message;
}

}  // namespace lumbrel

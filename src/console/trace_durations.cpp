#include "console/trace_durations.h"

#include <cstdlib>
#include <cwctype>

#include "toolkit/encoding.h"

namespace lumbrel {

namespace {

// The JSON string that starts at the quote at `at`; `at` moves past it.
std::string JsonString(std::string_view json, size_t& at) {
    std::string text;
    for (++at; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] != '\\' || at + 1 >= json.size()) {
            text += json[at];
            continue;
        }
        const char escaped = json[++at];
        if (escaped == 'u' && at + 4 < json.size()) {
            // ChromeTrace escapes only control characters this way.
            text += static_cast<char>(std::strtol(std::string(json.substr(at + 1, 4)).c_str(), nullptr, 16));
            at += 4;
        } else {
            text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        }
    }
    ++at;
    return text;
}

}  // namespace

std::wstring DurationKey(std::wstring_view relativePath) {
    std::wstring key(relativePath);
    for (wchar_t& c : key) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(c));
    return key;
}

void ReadTraceDurations(std::string_view json, TraceDurations& durations) {
    // One event a line, as ChromeTrace writes them.
    size_t start = 0;
    while (start < json.size()) {
        size_t end = json.find('\n', start);
        if (end == std::string_view::npos) end = json.size();
        const std::string_view line = json.substr(start, end - start);
        start = end + 1;
        if (line.find("\"cat\":\"build\"") == std::string_view::npos) continue;
        size_t at = line.find("{\"name\":\"");
        const size_t dur = line.find("\"dur\":");
        if (at == std::string_view::npos || dur == std::string_view::npos) continue;
        at += 8;
        const std::string name = JsonString(line, at);
        const double microseconds = std::strtod(std::string(line.substr(dur + 6, 24)).c_str(), nullptr);
        durations[DurationKey(FromUtf8(name))] = microseconds / 1e6;
    }
}

}  // namespace lumbrel

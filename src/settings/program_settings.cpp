#include "settings/program_settings.h"

namespace lumbrel {

int InitialDirIndex(const ProgramSettings& settings) {
    return settings.iEnableInitialDir == 1 ? 1 : 0;
}

int SearchScopeIndex(const ProgramSettings& settings, int optionCount) {
    const int scope = settings.iSearchOption;
    return scope >= 0 && scope < optionCount ? scope : 0;
}

bool ShowsAbsolutePaths(const ProgramSettings& settings) {
    return settings.iShowAbsolutePath != 0;
}

int ParallelBuilds(const ProgramSettings& settings) {
    const int lanes = settings.iParallelBuilds;
    return lanes >= 1 && lanes <= kMaxParallelBuilds ? lanes : 1;
}

std::uint32_t TimeLimitFromText(std::wstring_view text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos) return 0;
    text = text.substr(first, text.find_last_not_of(L" \t") + 1 - first);
    std::uint64_t seconds = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        seconds = seconds * 10 + static_cast<std::uint64_t>(c - L'0');
        if (seconds > kMostTimeLimitSeconds) seconds = kMostTimeLimitSeconds + 1;  // no overflow, however long
    }
    return seconds > kMostTimeLimitSeconds ? kMostTimeLimitSeconds : static_cast<std::uint32_t>(seconds);
}

}  // namespace lumbrel

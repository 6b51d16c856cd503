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

}  // namespace lumbrel

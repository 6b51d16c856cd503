#include "settings/program_settings.h"

namespace lumbrel {

int InitialDirIndex(const ProgramSettings& settings) {
    return settings.iEnableInitialDir == 1 ? 1 : 0;
}

int SearchScopeIndex(const ProgramSettings& settings) {
    const int scope = settings.iSearchOption;
    return scope >= 0 && scope <= 2 ? scope : 0;
}

bool ShowsAbsolutePaths(const ProgramSettings& settings) {
    return settings.iShowAbsolutePath != 0;
}

}  // namespace lumbrel

// Bringing "Lumbrel.INI" into the Windows directory at the first start, for
// users who kept it next to the program.
#pragma once

#include "toolkit/services.h"

namespace lumbrel {

// When the Windows directory holds no "Lumbrel.INI" (a file that the default
// enumeration filter admits), copies the one of the current directory there
// and deletes the original, but only once the copy holds the same bytes: a
// failed or partial copy must never cost the user their settings. Reports
// nothing; with no file anywhere every read falls back to its default.
void RelocateSettingsFile(Services& services);

}  // namespace lumbrel

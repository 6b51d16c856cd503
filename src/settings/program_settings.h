// The settings record the program keeps between runs, and how the start-up
// reads its three small integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/batch_limits.h"

namespace lumbrel {

struct ProgramSettings {
    std::wstring sInitialDir;            // stored start directory; empty when none
    std::int16_t iEnableInitialDir = 0;  // optInitialDir index: 1 opens Dir1 at sInitialDir
    std::int16_t iSearchOption = 0;      // optSearch index: 0 all levels, 1 one level, 2 none
    std::int16_t iShowAbsolutePath = 0;  // chkABSPath: 1 absolute, 0 relative
    std::wstring sVB16location;          // fallback path of the 16-bit builder
    std::wstring sVB32location;          // fallback path of the 32-bit builder
    std::int16_t iCaptureErrors = 0;     // 1: the builder's error text (" /OUT ") into the batch record
    std::uint32_t iTimeoutSeconds = 0;   // a build running longer is ended; 0: no limit
    std::int16_t iBuildOrder = 0;        // 0: list order; 1: dependency order
    std::int16_t iSkipUpToDate = 0;      // 1: a project whose output is newer than its inputs is not built
    std::int16_t iParallelBuilds = 1;    // builders at once, 1 to 16; see ParallelBuilds
    std::int16_t iEndOnDialog = 0;       // 1: a build whose builder stands on a box is ended and failed
    std::int16_t iCheckReferences = 1;   // 1: with the dependency order, references checked against outputs
};

// iTimeoutSeconds as the file gives it. Not one of the old 16-bit keys: any
// whole number of seconds, a larger one counting as kMostTimeLimitSeconds. A
// value that is not a plain number (a sign, a point, a unit, letters) means no
// limit, as 0 does.
std::uint32_t TimeLimitFromText(std::wstring_view text);

// A hand-edited file may hold any number. The record keeps what was read (and
// so writes it back unchanged if the user never touches the control); only
// here is it turned into something the controls can show:
// - an iEnableInitialDir other than 0 and 1 selects button 0 (do not apply);
// - an iSearchOption that is not the index of one of the scope buttons
//   (optionCount of them) selects button 0 (all levels);
// - any iShowAbsolutePath other than 0 counts as checked.
int InitialDirIndex(const ProgramSettings& settings);
int SearchScopeIndex(const ProgramSettings& settings, int optionCount);
bool ShowsAbsolutePaths(const ProgramSettings& settings);
// - an iParallelBuilds outside 1 to kMaxParallelBuilds counts as 1.
int ParallelBuilds(const ProgramSettings& settings);

}  // namespace lumbrel

// Finding the two Visual Basic builders once at start-up: through Visual
// Basic's own "VB.INI" in the Windows directory (only read), then the paths
// stored in the settings record.
#pragma once

#include <string>

#include "settings/program_settings.h"
#include "toolkit/services.h"

namespace lumbrel {

struct BuilderLocations {
    // What the chain settled on. A builder that was not found may still hold
    // the location key's value; it is never run, since its button stays off.
    std::wstring VB32Exe;
    std::wstring VB16Exe;
    bool found32 = false;
    bool found16 = false;
};

// For each builder, 32-bit first: the location key of "VB.INI" ("vb32location",
// "vb16location") when that file exists; else the builder's file in "vbpath"
// (the bare name, so the current directory, when "vbpath" is empty); else the
// stored path when it is not empty and exists. Existence is the enumeration's
// default filter: files only, no hidden or system files. An enumeration that
// fails (drive not ready) answers "not found". A builder that is found is
// given by its full path, a bare name or a relative path taken against the
// current directory.
BuilderLocations LocateBuilders(const ProgramSettings& settings, Services& services);

}  // namespace lumbrel

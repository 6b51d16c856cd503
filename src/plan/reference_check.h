// A dependent's references compared with the type libraries that the projects
// it depends on have built. A DLL built without binary compatibility, or after
// a compatibility break, gets a new LIBID or a new major version; a project
// that still names the old one fails to build ("Can't find project or
// library") or, worse, builds against the old library still registered on the
// machine and fails when it runs. The comparison is COM's own: the same LIBID,
// the same major version, a minor version at least the one asked for.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/services.h"

namespace lumbrel {

enum class ReferenceVerdict {
    NotChecked,  // the output carries no type library (a standard EXE), or the reference names none
    Matches,
    Mismatch,
};

// A reference to a type library (referred) against what the output holds
// (built; nothing when it has no type library).
ReferenceVerdict CompareReference(const TypeLibraryIdentity& referred,
                                  const std::optional<TypeLibraryIdentity>& built);

// "{LIBID}#2.0": the version in hexadecimal, as a project file writes it.
std::wstring LibraryText(const TypeLibraryIdentity& library);

// A reference of a planned project to type libraries that projects it depends
// on in the plan produce.
struct CheckedReference {
    TypeLibraryIdentity referred;
    std::wstring written;           // "{LIBID}#1.a", as the project file holds it
    std::vector<size_t> producers;  // positions in the plan, each a dependency of the project
};

struct ReferenceMismatch {
    std::wstring output;   // the file name of the producer's output: "Base.dll"
    std::wstring written;  // the reference as written
    std::wstring built;    // what the output has, as LibraryText gives it
};

// "Base.dll: 参照 {...}#1.0, 出力 {...}#2.0"
std::wstring MismatchText(const ReferenceMismatch& mismatch);

// The references of one project that no producer's type library satisfies,
// where at least one producer has a type library; libraryOf(position) gives a
// producer's library (read once per producer by the caller), outputOf its output path.
std::vector<ReferenceMismatch> MismatchedReferences(
    const std::vector<CheckedReference>& references,
    const std::function<std::optional<TypeLibraryIdentity>(size_t)>& libraryOf,
    const std::function<std::wstring(size_t)>& outputOf);

}  // namespace lumbrel

// A dependent's references compared with the type libraries that the projects
// it depends on have built. A DLL built without binary compatibility gets a new
// LIBID; a project that still names the old one fails to build ("Can't find
// project or library") or, worse, builds against the old library still
// registered on the machine and fails when it runs. The IDE finds a registered
// library by its LIBID and takes it when its version is at least the one
// written: under binary compatibility the major version rises too (a real tree
// referred to one DLL as 1.0, 2.0, 2.1, 3.1, 5.0, a.1 and a.2, and every one of
// them built against the newest), so only another LIBID or an older build
// than the one referred to is a mismatch.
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

// "{LIBID}#2.a (2.10)": the version in hexadecimal, as a project file writes
// it, and in decimal beside it where the two differ.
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
    std::wstring written;  // the reference as written, its version in decimal beside it where that differs
    std::wstring built;    // what the output has, as LibraryText gives it
    // The producer's project file, where more than one project of the batch
    // produces that name (a release and a debug variant): which one it was.
    std::wstring producer = {};
};

// "Base.dll: 参照 {...}#1.a (1.10), 出力 {...}#2.0"; with several producers
// "Base.dll (C:\Src\Base\BaseDebug.vbp): ..." for each.
std::wstring MismatchText(const ReferenceMismatch& mismatch);

// What the outputs of a plan's or a batch's projects carry, by position, each
// read at most once: every dependent of a producer asks for the same file.
class OutputLibraries {
public:
    using Reader = std::function<std::optional<TypeLibraryIdentity>(const std::wstring&)>;
    // outputs: per position, the output's path; empty where it is not known.
    OutputLibraries(std::vector<std::wstring> outputs, Reader read);
    // Nothing out of range, for an unknown output or one without a type library.
    std::optional<TypeLibraryIdentity> Of(size_t position);
    // The output is about to change: the next Of reads it again.
    void Forget(size_t position);

private:
    std::vector<std::wstring> outputs_;
    Reader read_;
    // The inner nothing: read, and it has none.
    std::vector<std::optional<std::optional<TypeLibraryIdentity>>> libraries_;
};

// The references of one project that no producer's type library satisfies,
// where at least one producer has a type library, one for each producer whose
// library does not; libraryOf(position) gives a producer's library (read by
// the caller), outputOf its output path, projectOf its project file.
std::vector<ReferenceMismatch> MismatchedReferences(
    const std::vector<CheckedReference>& references,
    const std::function<std::optional<TypeLibraryIdentity>(size_t)>& libraryOf,
    const std::function<std::wstring(size_t)>& outputOf, const std::function<std::wstring(size_t)>& projectOf);

}  // namespace lumbrel

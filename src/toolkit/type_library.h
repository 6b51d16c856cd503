// Reading the type library that a DLL, control or ActiveX EXE carries (or a
// .tlb holds), without registering anything and without running any of the
// file's code: what a dependent's reference is compared with.
#pragma once

#include <optional>
#include <string>

#include "toolkit/services.h"

namespace lumbrel {

// The type library in the file, read with LoadTypeLibEx(REGKIND_NONE); nothing
// when the file holds none, is missing or cannot be read. COM must be
// initialised on the calling thread (ComApartment).
std::optional<TypeLibraryIdentity> ReadTypeLibraryIdentity(const std::wstring& path);

// The file a type library is registered with for 32-bit programs, as
// HKEY_CLASSES_ROOT\TypeLib\{LIBID}\<major.minor>\0\win32 names it (the
// version in hexadecimal, as the registry writes it); empty when it is not
// registered. Where a control that no project of a batch builds lies.
std::wstring RegisteredTypeLibraryFile(const TypeLibraryIdentity& library);

// "{00020430-0000-0000-C000-000000000046}": the GUID's text as the registry and
// the project files write it, upper case.
std::wstring GuidText(const unsigned char (&bytes)[16]);

// COM initialised on this thread (single-threaded apartment) from the first
// Enter until this ends; a thread whose COM is already started keeps it as it is.
class ComApartment {
public:
    ComApartment() noexcept = default;
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ComApartment(ComApartment&& other) noexcept : started_(other.started_) { other.started_ = false; }
    ComApartment& operator=(ComApartment&&) = delete;

    void Enter() noexcept;

private:
    bool tried_ = false;
    bool started_ = false;
};

}  // namespace lumbrel

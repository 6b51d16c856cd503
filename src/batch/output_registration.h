// Registering on this machine what another machine built (/register): /MAKE
// registers what it builds where it builds it, so an agent that receives a
// library from another agent must register it before a project that refers
// to it by its LIBID will compile there.
#pragma once

#include <optional>
#include <string>

namespace lumbrel {

enum class RegistrationKind {
    Library,     // a DLL or control (a PE image): "regsvr32 /s"
    Server,      // an ActiveX EXE: "EXE /regserver"
    TypeLibrary  // a bare type library (whatever its extension): LoadTypeLibEx with REGKIND_REGISTER
};

// How the file is registered: by what it is, an image or not, and for an
// image by its extension.
RegistrationKind RegistrationKindOf(const std::wstring& path);

// "regsvr32 /s", "/regserver", "LoadTypeLibEx": the way, for the messages.
const wchar_t* RegistrationWayName(RegistrationKind kind);

// Registers the file on this machine; nothing when that worked, else the
// system's reason. Waits until the registering program has ended. COM must
// be initialised on the calling thread for a bare type library (ComApartment).
std::optional<std::wstring> RegisterOutput(const std::wstring& path);

}  // namespace lumbrel

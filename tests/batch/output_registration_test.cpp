// /register on an agent: each kind of output registered the way the system
// registers it, and a failure with the system's reason.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <oleauto.h>

#include "batch/output_registration.h"
#include "batch/standin_fixture.h"
#include "toolkit/type_library.h"

namespace lumbrel {
namespace {

std::wstring FreshLibid() {
    GUID guid{};
    EXPECT_EQ(CoCreateGuid(&guid), S_OK);
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

void WriteTypeLibrary(const std::wstring& path, const std::wstring& libid) {
    GUID guid{};
    std::wstring text = libid;
    ASSERT_EQ(CLSIDFromString(text.data(), &guid), S_OK);
    ICreateTypeLib2* library = nullptr;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, path.c_str(), &library), S_OK);
    wchar_t name[] = L"Registered";
    library->SetGuid(guid);
    library->SetVersion(1, 0);
    library->SetName(name);
    ASSERT_EQ(library->SaveAllChanges(), S_OK);
    library->Release();
}

bool KnownToTheRegistry(const std::wstring& libid) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (L"TypeLib\\" + libid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST(OutputRegistration, ABareTypeLibraryIsRegisteredByLoadTypeLibExWhateverItsName) {
    ComApartment com;
    com.Enter();
    test::StandinWorkspace workspace;
    // A LIBID of this run alone: the tests of a run share one registry.
    const std::wstring libid = FreshLibid();
    const std::wstring library = workspace.Path(L"Core.dll");
    WriteTypeLibrary(library, libid);
    EXPECT_EQ(RegistrationKindOf(library), RegistrationKind::TypeLibrary);
    ASSERT_FALSE(KnownToTheRegistry(libid));
    EXPECT_EQ(RegisterOutput(library), std::nullopt);
    EXPECT_TRUE(KnownToTheRegistry(libid));
}

TEST(OutputRegistration, WhatCannotBeRegisteredFailsWithTheSystemsReason) {
    ComApartment com;
    com.Enter();
    test::StandinWorkspace workspace;
    workspace.tree().MakeFile(L"Notes.tlb", "no type library");
    const std::wstring image = workspace.InstallBuilder(L"Plain.dll");  // an image without DllRegisterServer
    const std::wstring server = workspace.InstallBuilder(L"Server.exe");
    const struct {
        const char* what;
        std::wstring path;
        RegistrationKind kind;
        const wchar_t* reasonHolds;
    } cases[] = {
        {"no such file", workspace.Path(L"Gone.dll"), RegistrationKind::TypeLibrary, L"見つかりません"},
        {"not a type library", workspace.Path(L"Notes.tlb"), RegistrationKind::TypeLibrary, L""},
        {"a DLL that registers nothing", image, RegistrationKind::Library, L"DllRegisterServer"},
        // The stand-in ends with 3 for a command line without /MAKE.
        {"an EXE whose /regserver fails", server, RegistrationKind::Server, L"終了ｺｰﾄﾞ 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RegistrationKindOf(c.path), c.kind);
        const std::optional<std::wstring> reason = RegisterOutput(c.path);
        ASSERT_TRUE(reason.has_value());
        EXPECT_FALSE(reason->empty());
        EXPECT_NE(reason->find(c.reasonHolds), std::wstring::npos) << ToUtf8(*reason);
    }
    // The server was asked to register itself, as an ActiveX EXE is.
    const std::vector<std::wstring> calls = workspace.CommandLines();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(L"Server.exe\" /regserver"), std::wstring::npos) << ToUtf8(calls[0]);
}

}  // namespace
}  // namespace lumbrel

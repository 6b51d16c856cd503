// What counts as an existing builder: one plain file named exactly so, looked
// at without the system's "no disk" box. Through the stored path, the last link
// of the location chain, with no "VB.INI" and an empty current directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/builder_location.h"
#include "settings/windows_dir_files.h"
#include "support/temp_tree.h"
#include "support/test_services.h"

namespace lumbrel {
namespace {

class BuilderExistence : public testing::Test {
protected:
    BuilderExistence() {
        tree.MakeFile(L"vb\\VB32.EXE", "MZ");
        tree.MakeFile(L"vb\\VB.EXE", "MZ");
        tree.MakeDir(L"cwd");
    }
    BuilderLocations LocateStored(const std::wstring& stored32, test::TestServices& services) {
        ProgramSettings settings;
        settings.sVB32location = stored32;
        return LocateBuilders(settings, services);
    }

    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
    test::TempTree tree;
    test::CurrentDirectoryScope cwd{tree.Path(L"cwd")};
};

TEST_F(BuilderExistence, PatternsAndDevicesAreNoBuilder) {
    const std::wstring vb = tree.Path(L"vb\\");
    const std::vector<std::wstring> noBuilders = {
        L"NUL",        L"CON",          L"nul.exe",       L"COM1",       L"LPT1",
        vb + L"NUL",   vb + L"CON.EXE", vb + L"lpt1.exe", vb + L"*.EXE", vb + L"VB3?.EXE",
        vb + L"VB32*", L"\\\\.\\NUL",   vb + L"<.EXE",
    };
    for (const std::wstring& stored : noBuilders) {
        SCOPED_TRACE(testing::Message() << "stored " << testing::PrintToString(stored));
        test::TestServices services;
        EXPECT_FALSE(LocateStored(stored, services).found32);
    }
    // The file itself is one, in any case of its letters.
    for (const std::wstring& stored : {vb + L"VB32.EXE", vb + L"vb32.exe"}) {
        test::TestServices services;
        EXPECT_TRUE(LocateStored(stored, services).found32) << testing::PrintToString(stored);
    }
}

// Records whether the thread fails critical errors at once while each name is looked for.
class ErrorModeServices final : public test::ForwardingServices {
public:
    std::wstring FindFirstName(const std::wstring& pattern) override {
        quietAtEachLook.push_back((GetThreadErrorMode() & SEM_FAILCRITICALERRORS) != 0);
        return ForwardingServices::FindFirstName(pattern);
    }
    std::vector<bool> quietAtEachLook;
};

TEST_F(BuilderExistence, EveryLookIsMadeWithoutTheNoDiskBox) {
    ErrorModeServices services;
    ProgramSettings settings;
    settings.sVB32location = tree.Path(L"vb\\VB32.EXE");
    settings.sVB16location = tree.Path(L"vb\\VB.EXE");
    const DWORD before = GetThreadErrorMode();
    const BuilderLocations found = LocateBuilders(settings, services);
    EXPECT_TRUE(found.found32);
    EXPECT_TRUE(found.found16);
    // The current directory's two names, then the two stored paths.
    EXPECT_EQ(services.quietAtEachLook, std::vector<bool>(4, true));
    EXPECT_EQ(GetThreadErrorMode(), before);
}

}  // namespace
}  // namespace lumbrel

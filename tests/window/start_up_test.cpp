// The start-up over a table of settings files: which options it selects, where
// Dir1 ends, what the list holds and how often it was filled on the way.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "build_paths/build_paths.h"
#include "settings/ini_value.h"
#include "settings/settings_file.h"
#include "toolkit/encoding.h"
#include "window/main_window_fixture.h"

namespace lumbrel {
namespace {

struct StoredSettings {
    std::optional<std::wstring> sInitialDir;
    std::optional<int> iEnableInitialDir;
    std::optional<int> iSearchOption;
    std::optional<int> iShowAbsolutePath;
    std::optional<std::wstring> sVB32location;
    std::optional<std::wstring> sVB16location;
};

StoredSettings Stored(std::optional<std::wstring> dir, std::optional<int> enable, std::optional<int> scope,
                      std::optional<int> absolute) {
    StoredSettings stored;
    stored.sInitialDir = std::move(dir);
    stored.iEnableInitialDir = enable;
    stored.iSearchOption = scope;
    stored.iShowAbsolutePath = absolute;
    return stored;
}

std::string IniBytes(const StoredSettings& stored) {
    auto line = [](const wchar_t* key, const std::wstring& value) {
        return ToAnsi(key) + "=" + ToAnsi(value) + "\r\n";
    };
    std::string bytes = "[" + ToAnsi(kStartDirectorySection) + "]\r\n";
    if (stored.sInitialDir) bytes += line(L"sInitialDir", *stored.sInitialDir);
    if (stored.iEnableInitialDir)
        bytes += line(L"iEnableInitialDir", std::to_wstring(*stored.iEnableInitialDir));
    bytes += "[" + ToAnsi(kFileListSection) + "]\r\n";
    if (stored.iSearchOption) bytes += line(L"iSearchOption", std::to_wstring(*stored.iSearchOption));
    if (stored.iShowAbsolutePath)
        bytes += line(L"iShowAbsolutePath", std::to_wstring(*stored.iShowAbsolutePath));
    bytes += "[" + ToAnsi(kVisualBasicSection) + "]\r\n";
    if (stored.sVB32location) bytes += line(L"sVB32location", *stored.sVB32location);
    if (stored.sVB16location) bytes += line(L"sVB16location", *stored.sVB16location);
    return bytes;
}

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

class StartUpTest : public test::MainWindowFixture {
protected:
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};

    void StartWith(const StoredSettings& stored) {
        test::WriteIniBytes(settingsFile.path(), IniBytes(stored));
        CreateAndLoad();
    }
};

const std::vector<std::wstring> kWorkRelative{L"a.VBP", L"sub\\b.VBP", L"sub\\deep\\c.VBP"};

struct StartUpCase {
    const char* name;
    // Given the directory Dir1 opens at (the current one) and the start directory.
    std::function<StoredSettings(const std::wstring& opened, const std::wstring& start)> stored;
    int initialDir;
    int scope;
    bool absolute;
    bool endsAtStart;  // else Dir1 stays where it opened
    int refreshes;
};

TEST_F(StartUpTest, RestoresTheStoredOptionsAndFillsTheListForTheRightDirectory) {
    const StartUpCase cases[] = {
        {"none of the four settings", [](auto&, auto&) { return StoredSettings{}; }, 0, 0, false, false, 1},
        {"absolute display, start directory not enabled", [](auto&, auto& s) { return Stored(s, 0, 0, 1); },
         0, 0, true, false, 1},
        {"enabled but empty start directory", [](auto&, auto&) { return Stored(L"", 1, 0, 0); }, 1, 0, false,
         false, 1},
        // The stored start directory shown: the list is filled once, for it,
        // never first for the directory the program was started in.
        {"start directory equal to the one shown", [](auto& o, auto&) { return Stored(o, 1, 0, 0); }, 1, 0,
         false, false, 1},
        // Set again, but Dir1 takes a path in another case of letters for the
        // same directory, so neither control changes.
        {"start directory in another case of letters",
         [](auto& o, auto&) { return Stored(Lower(o), 1, 0, 0); }, 1, 0, false, false, 1},
        {"another start directory on the same drive", [](auto&, auto& s) { return Stored(s, 1, 1, 0); }, 1, 1,
         false, true, 1},
        {"start directory that is gone", [](auto&, auto& s) { return Stored(s + L"\\gone", 1, 0, 0); }, 1, 0,
         false, false, 1},
        {"start directory without a drive letter",
         [](auto&, auto&) { return Stored(L"\\\\server\\share", 1, 0, 0); }, 1, 0, false, false, 1},
        {"values out of range select the first buttons", [](auto&, auto& s) { return Stored(s, 7, 9, 3); }, 0,
         0, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statusWrites.clear();
        Create();
        const std::wstring opened = window->Dir1.Path();
        test::WriteIniBytes(settingsFile.path(), IniBytes(c.stored(opened, start)));
        window->Load(SW_SHOWNOACTIVATE);

        EXPECT_TRUE(window->WindowReady);
        EXPECT_TRUE(services.messages.empty());
        for (int i = 0; i < 2; ++i) EXPECT_EQ(window->optInitialDir.IsSelected(i), i == c.initialDir) << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(window->optSearch.IsSelected(i), i == c.scope) << i;
        EXPECT_EQ(window->chkABSPath.Value(), c.absolute);
        EXPECT_EQ(Refreshes(), c.refreshes);
        const std::wstring base = c.endsAtStart ? start : opened;
        EXPECT_EQ(Lower(window->Dir1.Path()), Lower(base));
        EXPECT_EQ(Lower(window->Drive1.Drive().substr(0, 2)), Lower(base.substr(0, 2)));
        std::vector<std::wstring> expected =
            c.endsAtStart ? std::vector<std::wstring>{L"s.VBP", L"inner\\t.VBP"} : kWorkRelative;
        if (c.scope == 2) expected.resize(1);
        if (c.absolute) {
            for (auto& entry : expected) entry = window->Dir1.Path() + L"\\" + entry;
        }
        EXPECT_EQ(Entries(), expected);
        EXPECT_EQ(statusWrites.back(), std::to_wstring(expected.size()) + kCountSuffix);
        window.reset();
    }
}

TEST_F(StartUpTest, StartDirectoryOnAnotherDrivePassesThroughThatDrivesCurrentDirectory) {
    // The tree on C: is also reachable through Z:, Wine's drive for the Unix root.
    const auto unixStart = test::UnixPathOf(start);
    if (!unixStart) GTEST_SKIP() << "needs Wine's Z: drive";
    const std::wstring onZ = WindowsPathOf(*unixStart);
    ASSERT_NE(GetFileAttributesW(onZ.c_str()), INVALID_FILE_ATTRIBUTES);

    // Scope 2, so the pass through Z:'s current directory lists one folder only.
    StartWith(Stored(onZ, 1, 2, 0));
    // The drive's change to Z:, the directory's change to the start; no fill
    // for the directory the program was started in.
    EXPECT_EQ(Refreshes(), 2);
    EXPECT_EQ(Lower(window->Dir1.Path()), Lower(onZ));
    EXPECT_EQ(Lower(window->Drive1.Drive().substr(0, 2)), L"z:");
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"s.VBP"}));
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(StartUpTest, MissingBuildersDisableTheirButtonsAndTheRestWorks) {
    struct Case {
        const char* name;
        bool with32;
        bool with16;
    } cases[] = {{"both missing", false, false}, {"only the 32-bit one", true, false}, {"both", true, true}};
    tree.MakeFile(L"vb\\VB32.EXE");
    tree.MakeFile(L"vb\\VB.EXE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredSettings stored{};
        if (c.with32) stored.sVB32location = tree.Path(L"vb\\VB32.EXE");
        if (c.with16) stored.sVB16location = tree.Path(L"vb\\VB.EXE");
        StartWith(stored);
        EXPECT_EQ(window->cmdExec32.view().IsEnabled(), c.with32);
        EXPECT_EQ(window->cmdExec16.view().IsEnabled(), c.with16);
        EXPECT_FALSE(window->cmdStop.view().IsEnabled());
        EXPECT_EQ(window->VB32Exe.empty(), !c.with32);
        // The rest answers as usual: a scope change refills the list, and the
        // disabled buttons stay so after the refresh's own disabling.
        window->optSearch.Button(2).Send(BM_CLICK);
        EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"a.VBP"}));
        EXPECT_EQ(window->cmdExec32.view().IsEnabled(), c.with32);
        EXPECT_EQ(window->cmdExec16.view().IsEnabled(), c.with16);
        EXPECT_TRUE(window->Dir1.view().IsEnabled());
        window.reset();
    }
}

}  // namespace
}  // namespace lumbrel

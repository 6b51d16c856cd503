// A tree of project files under "Tree" in a stand-in workspace, with the
// stand-in builder named by VB.INI as the 32-bit builder: the ground of the
// end-to-end tests of the build order and of builders at once.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "batch/standin_fixture.h"
#include "e2e/saved_settings.h"
#include "settings/windows_dir_files.h"
#include "toolkit/encoding.h"

namespace lumbrel::test {

class StandinTreeTest : public testing::Test {
protected:
    void SetUp() override {
        builder32 = workspace.InstallBuilder(L"VB\\VB32.EXE");
        WriteIniBytes(vbIni.path(), "[Visual Basic]\r\nvb32location=" + ToAnsi(builder32) + "\r\n");
    }

    // A project file (or any file) below the tree, with these lines.
    void Make(const std::wstring& relative, const std::string& lines) const {
        workspace.tree().MakeFile(L"Tree\\" + relative, lines);
    }
    std::wstring Project(const std::wstring& relative) const { return workspace.Path(L"Tree\\" + relative); }
    // The tree's folder, without a final backslash, as a user types it.
    std::wstring Tree() const {
        const std::wstring path = workspace.Path(L"Tree");
        return path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
    }

    PreservedFile settingsFile{InWindowsDirectory(kSettingsFileName)};
    PreservedFile vbIni{InWindowsDirectory(L"VB.INI")};
    StandinWorkspace workspace;
    std::wstring builder32;
};

}  // namespace lumbrel::test

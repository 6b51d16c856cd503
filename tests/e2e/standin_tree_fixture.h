// A tree of project files under "Tree" in a stand-in workspace, with the
// stand-in builder named by VB.INI as the 32-bit builder: the ground of the
// end-to-end tests of the build order and of builders at once.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "batch/standin_fixture.h"
#include "e2e/lumbrel_driver.h"
#include "e2e/saved_settings.h"
#include "settings/windows_dir_files.h"
#include "toolkit/encoding.h"
#include "window/control_ids.h"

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

    // Where a run's /junit report and /log copy of the record go, and the
    // record's lines read back without their byte order mark and CRLF.
    std::wstring Report() const { return workspace.Path(L"report.xml"); }
    std::wstring Log() const { return workspace.Path(L"batch.log"); }
    std::vector<std::wstring> LogLines() const {
        std::string bytes = ReadBytes(Log());
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        std::vector<std::wstring> lines;
        for (const std::string& line : SplitLines(bytes)) lines.push_back(FromUtf8(line));
        return lines;
    }

    // The window on the tree, as a user runs a batch there: every one of its
    // count projects selected, ｺﾝﾊﾟｲﾙ(32ﾋﾞｯﾄ), OK, and the batch's end awaited.
    // entries gets the list's entries in their order. Call it inside
    // ASSERT_NO_FATAL_FAILURE.
    void BuildAllInTheWindow(LumbrelDriver& lumbrel, size_t count, std::vector<std::wstring>& entries) const {
        using namespace std::chrono_literals;
        ASSERT_TRUE(lumbrel.Start(Tree()));
        ASSERT_NE(lumbrel.FindMainWindow(60s), nullptr);
        const std::wstring counted = std::to_wstring(count) + L"個のVBPﾌｧｲﾙ";
        ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == counted; }, 60s));
        entries = lumbrel.ListEntries();
        ASSERT_EQ(entries.size(), count);
        for (size_t i = 0; i < count; ++i) lumbrel.SetSelected(static_cast<int>(i), true);
        lumbrel.Click(control_id::kCmdExec32);
        HWND box = lumbrel.FindMessageBox(60s);
        ASSERT_NE(box, nullptr);
        LumbrelDriver::PressOk(box);
        ASSERT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.IsEnabled(control_id::kCmdStop); }, 60s));
        ASSERT_TRUE(lumbrel.WaitUntil([&] { return !lumbrel.IsEnabled(control_id::kCmdStop); }, 60s));
    }

    PreservedFile settingsFile{InWindowsDirectory(kSettingsFileName)};
    PreservedFile vbIni{InWindowsDirectory(L"VB.INI")};
    StandinWorkspace workspace;
    std::wstring builder32;
};

}  // namespace lumbrel::test

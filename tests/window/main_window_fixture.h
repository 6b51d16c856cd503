// A real frmLumbrel in this process over a temporary tree: the current
// directory is the tree's "work" folder, message boxes are answered by the test
// services, the end of the program is only counted, and every write of the
// status bar is recorded, so a test can count the refreshes by their texts.
#pragma once

#include <windows.h>
// commctrl.h needs windows.h before it.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/project_catalogue.h"
#include "settings/windows_dir_files.h"
#include "support/temp_tree.h"
#include "support/test_services.h"
#include "support/unix_links.h"
#include "window/main_window.h"

namespace lumbrel::test {

class MainWindowFixture : public testing::Test {
protected:
    MainWindowFixture() {
        tree.MakeFile(L"work\\a.VBP");
        tree.MakeFile(L"work\\sub\\b.VBP");
        tree.MakeFile(L"work\\sub\\deep\\c.VBP");
        tree.MakeFile(L"start\\s.VBP");
        tree.MakeFile(L"start\\inner\\t.VBP");
        work = tree.Path(L"work");
        start = tree.Path(L"start");
        cwd.emplace(work);
    }
    ~MainWindowFixture() override {
        window.reset();
        cwd.reset();
    }

    // Creates the window (hidden); Dir1 then shows the current directory.
    void Create() {
        window = std::make_unique<MainWindow>(services);
        window->endProgram = [this] { ++ended; };
        ASSERT_TRUE(window->Create(GetModuleHandleW(nullptr)));
        SetWindowSubclass(window->StatusBar.hwnd(), &MainWindowFixture::RecordStatus, 1,
                          reinterpret_cast<DWORD_PTR>(this));
    }
    void CreateAndLoad() {
        Create();
        if (window) window->Load(SW_SHOWNOACTIVATE);
    }

    std::vector<std::wstring> Entries() const {
        std::vector<std::wstring> entries;
        for (int i = 0; i < window->lstMenu.Count(); ++i) entries.push_back(window->lstMenu.Text(i));
        return entries;
    }
    // Refreshes end with the count; progress texts end otherwise.
    int Refreshes() const {
        int count = 0;
        const std::wstring suffix = kCountSuffix;
        for (const auto& text : statusWrites) {
            if (text.size() >= suffix.size() && text.ends_with(suffix)) ++count;
        }
        return count;
    }
    TempTree tree;
    std::wstring work;
    std::wstring start;
    std::optional<CurrentDirectoryScope> cwd;
    TestServices services;
    std::unique_ptr<MainWindow> window;
    std::vector<std::wstring> statusWrites;
    int ended = 0;

private:
    static LRESULT CALLBACK RecordStatus(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR self) {
        if (message == SB_SETTEXTW && lParam) {
            reinterpret_cast<MainWindowFixture*>(self)->statusWrites.emplace_back(
                reinterpret_cast<const wchar_t*>(lParam));
        }
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
};

}  // namespace lumbrel::test

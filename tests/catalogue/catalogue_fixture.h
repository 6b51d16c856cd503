// Everything a ProjectCatalogue works on, as real controls in a hidden parent:
// lstMenu, stand-ins for Dir1 and Drive1 (only their enabled state and the
// shown path matter here), the scope buttons in their frame, the check box and
// the status line, with the test services underneath.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/project_catalogue.h"
#include "support/routing_parent.h"
#include "support/temp_tree.h"
#include "support/test_services.h"
#include "window/toolkit/frame.h"

namespace lumbrel::test {

class CatalogueFixture : public testing::Test {
protected:
    CatalogueFixture() {
        HWND host = parent.hwnd();
        list.Create(host, 1, RECT{0, 0, 300, 255});
        directoryList = Window(CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD | WS_VISIBLE, 310, 0, 100,
                                               100, host, nullptr, GetModuleHandleW(nullptr), nullptr));
        driveList =
            Window(CreateWindowExW(0, L"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 310,
                                   110, 100, 100, host, nullptr, GetModuleHandleW(nullptr), nullptr));
        frame.Create(host, 2, RECT{420, 0, 620, 100}, L"検索ｵﾌﾟｼｮﾝ");
        for (int i = 0; i < 3; ++i)
            scope.Create(frame.hwnd(), 10 + i, RECT{8, 20 + 25 * i, 190, 40 + 25 * i}, L"opt");
        absolutePaths.Create(host, 3, RECT{420, 110, 620, 130}, L"ﾌﾙﾊﾟｽ表示");
        bar.Create(host, 4, RECT{0, 540, 800, 560});
        bar.AddPanel(kStatusPanelKey, 0, true);
        // Like the main window: the scope buttons refresh, the check box switches.
        scope.onClick = [this](int) { catalogue->RefreshProjectList(); };
        absolutePaths.onClick = [this] { catalogue->ApplyDisplayMode(); };
        parent.onCommand = [this](HWND source, UINT code) {
            if (!scope.OnCommand(source, code)) absolutePaths.OnCommand(source, code);
        };
        // Made once the windows exist: the catalogue keeps views of them.
        catalogue = std::make_unique<ProjectCatalogue>(
            CatalogueControls{list, directoryList, driveList, frame.view(), scope, absolutePaths, status,
                              [this] { return shownDirectory; }},
            services, locks, windowReady);
    }

    // Selects the scope without its click running a refresh.
    void SetScopeQuietly(int index) {
        for (int i = 0; i < scope.Count(); ++i)
            scope.Button(i).Send(BM_SETCHECK, i == index ? BST_CHECKED : 0);
    }
    void SetAbsoluteQuietly(bool on) { absolutePaths.view().Send(BM_SETCHECK, on ? BST_CHECKED : 0); }
    void ClickCheckBox() { absolutePaths.view().Send(BM_CLICK); }

    std::vector<std::wstring> Entries() const {
        std::vector<std::wstring> texts;
        for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Text(i));
        return texts;
    }
    std::wstring StatusText() const { return bar.PanelText(kStatusPanelKey); }

    TempTree tree;
    RoutingParent parent;
    TestServices services;
    DisableLocks locks;
    bool windowReady = true;
    ListBox list;
    Window directoryList;
    Window driveList;
    Frame frame;
    OptionGroup scope;
    CheckBox absolutePaths;
    StatusBar bar;
    StatusLine status{bar, services};
    std::wstring shownDirectory = tree.root();
    std::unique_ptr<ProjectCatalogue> catalogue;
};

}  // namespace lumbrel::test

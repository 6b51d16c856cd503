#include "support/catalogue_host.h"

#include <utility>

namespace lumbrel::test {

CatalogueHost::CatalogueHost(Services& services, std::function<std::wstring()> shownDirectory)
    : status(bar, services) {
    HWND host = parent.hwnd();
    list.Create(host, 1, RECT{0, 0, 300, 255});
    directoryList = Window(CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD | WS_VISIBLE, 310, 0, 100, 100,
                                           host, nullptr, GetModuleHandleW(nullptr), nullptr));
    driveList = Window(CreateWindowExW(0, L"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 310,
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
    // Made once the windows exist: the catalogue keeps views of them.
    catalogue = std::make_unique<ProjectCatalogue>(
        CatalogueControls{list, directoryList, driveList, frame.view(), scope, absolutePaths, status,
                          std::move(shownDirectory)},
        services, locks, windowReady);
}

void CatalogueHost::SetScopeQuietly(int index) {
    for (int i = 0; i < scope.Count(); ++i) scope.Button(i).Send(BM_SETCHECK, i == index ? BST_CHECKED : 0);
}

void CatalogueHost::SetAbsoluteQuietly(bool on) {
    absolutePaths.view().Send(BM_SETCHECK, on ? BST_CHECKED : 0);
}

}  // namespace lumbrel::test

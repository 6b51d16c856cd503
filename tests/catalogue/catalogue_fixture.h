// Everything a ProjectCatalogue works on, as real controls in a hidden parent
// (support/catalogue_host.h), over a temporary tree that Dir1 shows, with the
// test services underneath.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalogue_host.h"
#include "support/temp_tree.h"
#include "support/test_services.h"

namespace lumbrel::test {

// A base of its own, so that the tree and the services are made before the
// host, which keeps a reference to the services, and are removed after it.
struct CatalogueGround {
    TempTree tree;
    TestServices services;
};

class CatalogueFixture : public testing::Test, protected CatalogueGround, protected CatalogueHost {
protected:
    CatalogueFixture() : CatalogueHost(services, [this] { return shownDirectory; }) {}

    void ClickCheckBox() { absolutePaths.view().Send(BM_CLICK); }

    std::vector<std::wstring> Entries() const {
        std::vector<std::wstring> texts;
        for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Text(i));
        return texts;
    }
    std::wstring StatusText() const { return bar.PanelText(kStatusPanelKey); }

    std::wstring shownDirectory = tree.root();
};

}  // namespace lumbrel::test

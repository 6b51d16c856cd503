// Switching the entries between absolute and relative form, also at a yield of
// a running search, and the cases where the switch must do nothing.
#include <gtest/gtest.h>

#include "catalogue/catalogue_fixture.h"
#include "catalogue/walk_order.h"

namespace lumbrel {
namespace {

class DisplayModeTest : public test::CatalogueFixture {
protected:
    DisplayModeTest() {
        for (const wchar_t* file :
             {L"top.VBP", L"one\\a.VBP", L"one\\two\\b.VBP", L"表示\\ソフト.VBP", L"zz\\c.VBP"}) {
            tree.MakeFile(file);
        }
        SetScopeQuietly(0);
    }
    std::vector<std::wstring> Paths() const {
        auto paths = catalogue->ProjectPaths();
        paths.pop_back();
        return paths;
    }
};

TEST_F(DisplayModeTest, SwitchRewritesInPlaceAndBackGivesTheSameTexts) {
    catalogue->RefreshProjectList();
    const auto relative = Entries();
    EXPECT_EQ(relative, test::InWalkOrder({L"top.VBP", L"one\\a.VBP", L"one\\two\\b.VBP", L"表示\\ソフト.VBP",
                                           L"zz\\c.VBP"},
                                          tree.root()));
    list.Select(1, true);
    list.Select(3, true);
    const int relativeExtent = list.HorizontalExtent();

    absolutePaths.SetValue(true);
    EXPECT_EQ(Entries(), Paths());
    EXPECT_GT(list.HorizontalExtent(), relativeExtent);  // fitted again for the longer texts
    absolutePaths.SetValue(false);
    EXPECT_EQ(Entries(), relative);
    EXPECT_EQ(list.HorizontalExtent(), relativeExtent);
    EXPECT_EQ(list.GetSelItems(), (std::vector<int>{1, 3}));
    EXPECT_EQ(catalogue->BaseLength(), static_cast<int>(tree.root().size()));
    EXPECT_EQ(StatusText(), L"5個のVBPﾌｧｲﾙ");  // the switch writes no status text
}

TEST_F(DisplayModeTest, SwitchDoesNothingBeforeStartUpEndsOrOnEmptyList) {
    absolutePaths.SetValue(true);  // empty list: nothing to rewrite
    EXPECT_EQ(list.Count(), 0);

    SetAbsoluteQuietly(false);
    catalogue->RefreshProjectList();
    const auto relative = Entries();
    windowReady = false;
    absolutePaths.SetValue(true);
    EXPECT_EQ(Entries(), relative);
    // The next refresh follows the box.
    catalogue->RefreshProjectList();
    EXPECT_EQ(Entries(), Paths());
}

TEST_F(DisplayModeTest, ClickAtAYieldRewritesEntriesSoFarAndLaterOnesFollow) {
    SetAbsoluteQuietly(false);
    int entriesAtClick = -1;
    services.atYield[3] = [&] {
        entriesAtClick = list.Count();
        ClickCheckBox();  // through the parent, as the user's click
    };
    catalogue->RefreshProjectList();
    EXPECT_TRUE(absolutePaths.Value());
    EXPECT_GT(entriesAtClick, 0);
    EXPECT_LT(entriesAtClick, list.Count());
    EXPECT_EQ(Entries(), Paths());
}

}  // namespace
}  // namespace lumbrel

// Switching the entries between absolute and relative form, also at a yield of
// a running search, and the cases where the switch must do nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// Records every WM_SETREDRAW the list gets, on the way to its own procedure.
class RedrawSpy {
public:
    explicit RedrawSpy(HWND list) : list_(list) {
        spy_ = this;
        original_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
    }
    ~RedrawSpy() {
        SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        spy_ = nullptr;
    }
    RedrawSpy(const RedrawSpy&) = delete;
    RedrawSpy& operator=(const RedrawSpy&) = delete;

    std::vector<bool> redraws;  // wParam != 0 of each, in order

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_SETREDRAW) spy_->redraws.push_back(wParam != 0);
        return CallWindowProcW(spy_->original_, hwnd, message, wParam, lParam);
    }
    static inline RedrawSpy* spy_ = nullptr;
    HWND list_;
    WNDPROC original_ = nullptr;
};

TEST_F(DisplayModeTest, RedrawIsOnAgainAfterEveryRefreshAndSwitch) {
    SetAbsoluteQuietly(false);
    RedrawSpy spy(list.hwnd());
    const std::vector<std::function<void()>> operations = {
        [&] { catalogue->RefreshProjectList(); },
        [&] { absolutePaths.SetValue(true); },
        [&] { absolutePaths.SetValue(false); },
        [&] {  // a switch at a yield, inside a refresh
            services.atYield[2] = [&] { ClickCheckBox(); };
            catalogue->RefreshProjectList();
        },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        spy.redraws.clear();
        services.yields = 0;
        operations[i]();
        ASSERT_FALSE(spy.redraws.empty());
        EXPECT_FALSE(spy.redraws.front());  // suspended for the bulk change...
        EXPECT_TRUE(spy.redraws.back());    // ...and on again at its end
    }
    EXPECT_EQ(Entries(), Paths());
}

}  // namespace
}  // namespace lumbrel

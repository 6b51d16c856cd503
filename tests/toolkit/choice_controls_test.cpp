// Option-button arrays, check boxes and the frame that holds them: value, events
// nested inside the setter and on the user's click, and a disabled frame that
// keeps clicks from its controls.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/routing_parent.h"
#include "toolkit/check_box.h"
#include "toolkit/frame.h"
#include "toolkit/option_group.h"

namespace lumbrel {
namespace {

struct ScopeFrame : testing::Test {
    ScopeFrame() {
        frame.Create(parent.hwnd(), 10, RECT{10, 10, 210, 110}, L"検索ｵﾌﾟｼｮﾝ");
        for (int i = 0; i < 3; ++i)
            options.Create(frame.hwnd(), 20 + i, RECT{8, 20 + 25 * i, 190, 40 + 25 * i}, L"opt");
        check.Create(parent.hwnd(), 30, RECT{10, 120, 200, 140}, L"ﾌﾙﾊﾟｽ表示");
        options.onClick = [this](int index) { optionClicks.push_back({index, options.Value()}); };
        check.onClick = [this] { checkClicks.push_back(check.Value()); };
    }
    void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

    test::RoutingParent parent;
    Frame frame;
    OptionGroup options;
    CheckBox check;
    // (index raised, Value() seen inside the handler)
    std::vector<std::pair<int, int>> optionClicks;
    std::vector<bool> checkClicks;
};

TEST_F(ScopeFrame, OptionSetValueSelectsOneAndRaisesClickInside) {
    ASSERT_EQ(options.Count(), 3);
    EXPECT_EQ(GetParent(options.Button(0).hwnd()), frame.hwnd());
    EXPECT_EQ(options.Value(), -1);
    options.SetValue(2);
    options.SetValue(1);
    EXPECT_EQ(options.Value(), 1);
    EXPECT_TRUE(options.IsSelected(1));
    EXPECT_FALSE(options.IsSelected(2));
    EXPECT_EQ(optionClicks, (std::vector<std::pair<int, int>>{{2, 2}, {1, 1}}));
}

TEST_F(ScopeFrame, UserClickInFrameSelectsThroughTheParent) {
    options.SetValue(0);
    optionClicks.clear();
    Click(options.Button(2).hwnd());
    EXPECT_EQ(options.Value(), 2);
    EXPECT_FALSE(options.IsSelected(0));
    EXPECT_EQ(optionClicks, (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST_F(ScopeFrame, DisabledFrameKeepsClicksFromItsButtons) {
    options.SetValue(0);
    optionClicks.clear();
    EnableWindow(frame.hwnd(), FALSE);
    Click(options.Button(1).hwnd());
    EXPECT_EQ(options.Value(), 0);
    EXPECT_TRUE(optionClicks.empty());
    EnableWindow(frame.hwnd(), TRUE);
    Click(options.Button(1).hwnd());
    EXPECT_EQ(options.Value(), 1);
}

TEST_F(ScopeFrame, CheckBoxSetValueAndUserClickToggleAndRaise) {
    check.SetValue(true);
    EXPECT_TRUE(check.Value());
    Click(check.hwnd());
    EXPECT_FALSE(check.Value());
    Click(check.hwnd());
    EXPECT_TRUE(check.Value());
    EXPECT_EQ(checkClicks, (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace lumbrel

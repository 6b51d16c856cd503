// The pure parts of the window: the centring rule, twips to pixels, the table.
#include <gtest/gtest.h>

#include <cmath>

#include <set>

#include "toolkit/font.h"
#include "window/centring.h"
#include "window/control_ids.h"
#include "window/layout.h"

namespace lumbrel {
namespace {

TEST(CentringTest, DifferenceRoundedHalfToEvenThenHalvedTowardZero) {
    struct Case {
        double screen, window;
        long edge;
    } cases[] = {
        {19200, 8400, 5400},   // even difference
        {1001, 0, 500},        // odd difference 2k + 1 gives k
        {1000.5, 0, 500},      // 1000.5 rounds to 1000
        {1001.5, 0, 501},      // 1001.5 rounds to 1002
        {1000.6, 0, 500},      // 1000.6 rounds to 1001, halved to 500
        {1000, 1000, 0},       // exactly the screen's size
        {1000, 3000, -1000},   // larger than the screen: negative, half the overhang
        {1000, 2001, -500},    // odd overhang -1001: the fraction dropped toward zero
        {1000, 2001.5, -501},  // -1001.5 rounds to the even -1002
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << " - " << c.window);
        EXPECT_EQ(CentredEdge(c.screen, c.window), c.edge);
    }
}

TEST(LayoutTest, TwipsBecomeNearestPixelsEdgeByEdge) {
    const ControlLayout lstMenu{L"lstMenu",
                                ControlKind::ListBox,
                                control_id::kLstMenu,
                                0,
                                L"",
                                2808,
                                432,
                                5160,
                                3828,
                                ControlFont::Window,
                                1};
    const RECT at12 = TwipsToPixels(lstMenu, 12, 12);
    EXPECT_EQ(at12.left, 234);
    EXPECT_EQ(at12.top, 36);
    EXPECT_EQ(at12.right - at12.left, 430);
    EXPECT_EQ(at12.bottom - at12.top, 319);
    const RECT at15 = TwipsToPixels(lstMenu, 15, 15);
    EXPECT_EQ(at15.left, 187);    // 187.2
    EXPECT_EQ(at15.top, 29);      // 28.8
    EXPECT_EQ(at15.right, 531);   // 531.2
    EXPECT_EQ(at15.bottom, 284);  // 284.0
    EXPECT_EQ(TwipsToPixels(kClientWidthTwips, 15), 546);
    EXPECT_EQ(TwipsToPixels(kClientHeightTwips, 15), 474);
}

TEST(LayoutTest, EveryControlHasItsOwnIdAndCreationFollowsTheFocusNumbering) {
    std::set<int> ids;
    std::set<int> tabs;
    int lastTab = -1;
    for (const auto& control : MainWindowLayout()) {
        SCOPED_TRACE(control.id);
        EXPECT_NE(control.id, IDOK);
        EXPECT_NE(control.id, IDCANCEL);
        EXPECT_TRUE(ids.insert(control.id).second);
        EXPECT_TRUE(tabs.insert(control.tabIndex).second);
        // A container comes before what it holds.
        if (control.container != 0) {
            EXPECT_TRUE(ids.count(control.container));
        }
        // Frames take no focus; everything else is created in the order of the numbering.
        if (control.kind != ControlKind::Frame) {
            EXPECT_GT(control.tabIndex, lastTab);
            lastTab = control.tabIndex;
        }
        EXPECT_EQ(control.left % 12, 0);
        EXPECT_EQ(control.height % 12, 0);
    }
    EXPECT_EQ(ids.size(), 24u);
    EXPECT_EQ(*tabs.rbegin(), 23);
}

TEST(FontTest, PointsBecomePixelsAtTheScreensResolution) {
    EXPECT_EQ(FontPixelHeight(9, 96), 12);
    EXPECT_EQ(FontPixelHeight(9, 120), 15);
    EXPECT_EQ(FontPixelHeight(7.8, 96), 10);  // 10.4
    EXPECT_EQ(FontPixelHeight(7.8, 120), 13);
}

TEST(LayoutPixels, TheExactRatioAtAnyDpiGivesTheWholeTwipsResultsAt96And120) {
    const ScreenMeasures at96{0, 0, 15, 15, 96, 96};
    const ScreenMeasures at120{0, 0, 12, 12, 120, 120};
    const ScreenMeasures at168{0, 0, 8, 8, 168, 168};
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    auto exact = [](long twips) { return static_cast<long>(std::floor(twips * 168 / 1440.0 + 0.5)); };
    for (const ControlLayout& control : MainWindowLayout()) {
        SCOPED_TRACE(testing::Message() << control.id);
        EXPECT_TRUE(same(TwipsToPixels(control, at96), TwipsToPixels(control, 15, 15)));
        EXPECT_TRUE(same(TwipsToPixels(control, at120), TwipsToPixels(control, 12, 12)));
        const RECT r = TwipsToPixels(control, at168);
        EXPECT_TRUE(same(r, RECT{exact(control.left), exact(control.top), exact(control.left + control.width),
                                 exact(control.top + control.height)}));
    }
    // Halves away from zero, each value rounded once.
    EXPECT_EQ(TwipsToPixelsAt(6, 120), 1);  // 0.5
    EXPECT_EQ(TwipsToPixelsAt(-6, 120), -1);
    EXPECT_EQ(PixelsToTwipsAt(1280, 168), 10971);  // 10971.4
}

}  // namespace
}  // namespace lumbrel

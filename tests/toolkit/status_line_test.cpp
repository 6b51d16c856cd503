// The status line's throttling with a set clock, and its immediate repaint.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/hidden_parent.h"
#include "support/test_services.h"
#include "toolkit/status_line.h"

namespace lumbrel {
namespace {

struct StatusLineTest : testing::Test {
    StatusLineTest() {
        bar.Create(parent.hwnd(), 1, RECT{0, 400, 600, 420});
        bar.AddPanel(kStatusPanelKey, 0, true);
        bar.SetPanelText(kStatusPanelKey, L"before");
    }
    std::wstring Shown() const { return bar.PanelText(kStatusPanelKey); }

    test::HiddenParent parent;
    test::TestServices services;
    StatusBar bar;
    StatusLine status{bar, services};
};

struct ThrottleStep {
    std::uint32_t clock;
    std::optional<std::uint32_t> interval;
    bool shown;
    std::uint32_t lastTickAfter;
};

void RunSteps(StatusLineTest& t, std::uint32_t lastTick, const std::vector<ThrottleStep>& steps) {
    t.status.LastStatusTick = lastTick;
    for (size_t i = 0; i < steps.size(); ++i) {
        const ThrottleStep& step = steps[i];
        t.services.clock = step.clock;
        const std::wstring text = L"text " + std::to_wstring(i);
        const std::wstring before = t.Shown();
        t.status.SetStatusText(text, step.interval);
        EXPECT_EQ(t.Shown(), step.shown ? text : before) << "step " << i;
        EXPECT_EQ(t.status.LastStatusTick, step.lastTickAfter) << "step " << i;
    }
}

TEST_F(StatusLineTest, ThrottledWritesNeedMoreThanTheInterval) {
    RunSteps(*this, 0,
             {
                 {100, 100, false, 0},            // the first needs a count greater than the interval
                 {101, 100, true, 101},           //
                 {151, 100, false, 101},          // 50 ms later: dropped
                 {201, 100, false, 101},          // exactly 100 ms: dropped
                 {202, 100, true, 202},           // 101 ms: shown
                 {210, std::nullopt, true, 202},  // unthrottled: always shown, tick unchanged
                 {303, 100, true, 303},           // measured from the last throttled write only
             });
}

TEST_F(StatusLineTest, ThrottlingSurvivesTheTickCountPassingHalfAndFullRange) {
    RunSteps(*this, 0x7FFFFFF0u,
             {
                 {0x80000010u, 100, false, 0x7FFFFFF0u},  // 32 ms across 2^31
                 {0x80000060u, 100, true, 0x80000060u},   // 112 ms across 2^31
             });
    RunSteps(*this, 0xFFFFFFF0u,
             {
                 {0x00000010u, 100, false, 0xFFFFFFF0u},  // 32 ms across the wrap to 0
                 {0x00000080u, 100, true, 0x00000080u},   // 144 ms across the wrap
             });
}

TEST_F(StatusLineTest, EmptyTextEmptiesThePanel) {
    status.SetStatusText(L"");
    EXPECT_EQ(Shown(), L"");
}

TEST_F(StatusLineTest, RepaintLeavesNothingForTheNextMessagePass) {
    // (Wine's status window also paints a changed panel at once on its own, so
    // the repaint is checked on the bar itself.)
    ShowWindow(parent.hwnd(), SW_SHOWNA);
    test::PumpMessages();
    InvalidateRect(bar.hwnd(), nullptr, TRUE);
    ASSERT_TRUE(GetUpdateRect(bar.hwnd(), nullptr, FALSE));
    bar.RepaintNow();
    EXPECT_FALSE(GetUpdateRect(bar.hwnd(), nullptr, FALSE));
}

}  // namespace
}  // namespace lumbrel

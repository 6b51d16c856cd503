// cmdStop clicked to stop a batch holds the focus when the batch ends and
// disables it: the focus goes on in the tab order instead of to no one.
#include <windows.h>

#include <gtest/gtest.h>

#include "window/batch_fixture.h"

namespace lumbrel {
namespace {

class StopFocusTest : public test::BatchFixture {};

TEST_F(StopFocusTest, TheFocusOnCmdStopGoesOnWhenTheBatchEnds) {
    workspace.MakeProject(L"Work Files\\Alpha.vbp", 0, 100);
    ListAndSelect({0});
    // Shown: the tab order passes over windows that cannot be seen.
    ShowWindow(parent.hwnd(), SW_SHOWNA);
    services.atYield[1] = [&] {
        ASSERT_TRUE(stop.view().IsEnabled());
        SetFocus(stop.hwnd());  // where a click on it leaves the focus
    };

    Click(exec32);

    EXPECT_FALSE(stop.view().IsEnabled());
    // After cmdStop the order wraps round to the first control that takes the focus.
    EXPECT_EQ(GetFocus(), list.hwnd());
    ShowWindow(parent.hwnd(), SW_HIDE);
}

}  // namespace
}  // namespace lumbrel

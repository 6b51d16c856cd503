// Notifications find their way back to the control object they came from, with
// one call in the parent, through a frame in between, and never to an object
// that is gone.
#include "toolkit/control.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/routing_parent.h"
#include "toolkit/command_button.h"
#include "toolkit/frame.h"

namespace lumbrel {
namespace {

// A list box that records the notifications it is handed.
class RecordingList final : public Control {
public:
    bool Create(HWND parent, int controlId) {
        return Attach(CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                      GetModuleHandleW(nullptr), nullptr));
    }
    bool OnCommand(HWND, UINT notifyCode) override {
        commands.push_back(notifyCode);
        return true;
    }
    bool OnDrawItem(const DRAWITEMSTRUCT& item) override {
        drawn.push_back(item.itemID);
        return true;
    }
    bool OnMeasureItem(MEASUREITEMSTRUCT& item) override {
        item.itemHeight = 23;
        return true;
    }
    std::vector<UINT> commands;
    std::vector<UINT> drawn;
};

struct ControlRouting : testing::Test {
    ControlRouting() {
        frame.Create(parent.hwnd(), 10, RECT{0, 0, 200, 200}, L"枠");
        inFrame.Create(frame.hwnd(), 11, RECT{8, 20, 100, 40}, L"中");
        beside.Create(parent.hwnd(), 12, RECT{210, 0, 300, 20}, L"外");
        inFrame.onClick = [this] { clicks.push_back(11); };
        beside.onClick = [this] { clicks.push_back(12); };
    }
    test::RoutingParent parent;
    Frame frame;
    CommandButton inFrame;
    CommandButton beside;
    std::vector<int> clicks;
};

TEST_F(ControlRouting, EachClickReachesItsOwnButtonOnceInOrOutsideAFrame) {
    inFrame.view().Send(BM_CLICK);
    beside.view().Send(BM_CLICK);
    inFrame.view().Send(BM_CLICK);
    EXPECT_EQ(clicks, (std::vector<int>{11, 12, 11}));
}

TEST_F(ControlRouting, DrawAndMeasureReachTheControlByWindowAndByIdThroughAFrame) {
    for (HWND container : {parent.hwnd(), frame.hwnd()}) {
        RecordingList list;
        ASSERT_TRUE(list.Create(container, 20));
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_LISTBOX;
        draw.CtlID = 20;
        draw.itemID = 4;
        draw.hwndItem = list.hwnd();
        EXPECT_EQ(SendMessageW(container, WM_DRAWITEM, 20, reinterpret_cast<LPARAM>(&draw)), TRUE);
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_LISTBOX;
        measure.CtlID = 20;
        measure.itemHeight = 1;
        EXPECT_EQ(SendMessageW(container, WM_MEASUREITEM, 20, reinterpret_cast<LPARAM>(&measure)), TRUE);
        EXPECT_EQ(measure.itemHeight, 23u);
        SendMessageW(container, WM_COMMAND, MAKEWPARAM(20, LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(list.hwnd()));
        EXPECT_EQ(list.drawn, std::vector<UINT>{4});
        EXPECT_EQ(list.commands, std::vector<UINT>{LBN_DBLCLK});
        DestroyWindow(list.hwnd());
    }
}

TEST_F(ControlRouting, AControlThatIsGoneIsNoLongerFoundFromItsWindow) {
    auto button = std::make_unique<CommandButton>();
    ASSERT_TRUE(button->Create(parent.hwnd(), 30, RECT{0, 210, 100, 230}, L"消"));
    bool clicked = false;
    button->onClick = [&] { clicked = true; };
    HWND window = button->hwnd();
    EXPECT_EQ(AttachedControl(window), button.get());
    button.reset();
    // The window outlives the object here; a click on it must not reach freed memory.
    EXPECT_EQ(AttachedControl(window), nullptr);
    SendMessageW(window, BM_CLICK, 0, 0);
    EXPECT_FALSE(clicked);
    // Windows of no control of ours, and messages that are no notification, are not routed.
    EXPECT_FALSE(RouteToControl(parent.hwnd(), WM_COMMAND, MAKEWPARAM(30, BN_CLICKED),
                                reinterpret_cast<LPARAM>(window)));
    EXPECT_FALSE(RouteToControl(parent.hwnd(), WM_PAINT, 0, 0));
    DestroyWindow(window);
}

}  // namespace
}  // namespace lumbrel

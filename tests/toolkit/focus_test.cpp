// The focus around controls that an operation disables: handed on in the tab
// order first, and back when the last operation ends unless the user moved it.
#include "toolkit/focus.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "toolkit/command_button.h"
#include "toolkit/disable_locks.h"
#include "toolkit/frame.h"

namespace lumbrel {
namespace {

struct FocusAroundDisabling : testing::Test {
    FocusAroundDisabling() {
        // Visible: the tab order passes over windows that cannot be seen.
        host = CreateWindowExW(WS_EX_CONTROLPARENT, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        a.Create(host, 11, RECT{0, 0, 80, 20}, L"a");
        frame.Create(host, 20, RECT{0, 30, 200, 120}, L"枠");
        inFrame.Create(frame.hwnd(), 21, RECT{8, 20, 90, 40}, L"in");
        b.Create(host, 12, RECT{0, 130, 80, 150}, L"b");
        c.Create(host, 13, RECT{0, 160, 80, 180}, L"c");
    }
    ~FocusAroundDisabling() override { DestroyWindow(host); }

    HWND host = nullptr;
    CommandButton a;
    Frame frame;
    CommandButton inFrame;
    CommandButton b;
    CommandButton c;
    DisableLocks locks;
};

TEST_F(FocusAroundDisabling, TheFocusMovesOnInTabOrderAndComesBackWhenTheLastOperationEnds) {
    SetFocus(a.hwnd());
    locks.Disable(a.hwnd());
    EXPECT_EQ(GetFocus(), inFrame.hwnd());
    // The operation disables the frame too: on again, past everything disabled.
    locks.Disable(frame.hwnd());
    EXPECT_EQ(GetFocus(), b.hwnd());
    // A nested operation holds the frame longer; the focus waits for it.
    locks.Disable(frame.hwnd());
    locks.Enable(a.hwnd());
    locks.Enable(frame.hwnd());
    EXPECT_EQ(GetFocus(), b.hwnd());
    locks.Enable(frame.hwnd());
    EXPECT_EQ(GetFocus(), a.hwnd());
}

TEST_F(FocusAroundDisabling, AControlInsideADisabledFrameHandsItOnAndGetsItBack) {
    SetFocus(inFrame.hwnd());
    locks.Disable(frame.hwnd());
    EXPECT_EQ(GetFocus(), b.hwnd());
    locks.Enable(frame.hwnd());
    EXPECT_EQ(GetFocus(), inFrame.hwnd());
}

TEST_F(FocusAroundDisabling, TheUsersOwnMoveMeanwhileWins) {
    SetFocus(a.hwnd());
    locks.Disable(a.hwnd());
    SetFocus(c.hwnd());
    locks.Enable(a.hwnd());
    EXPECT_EQ(GetFocus(), c.hwnd());
    // Focus elsewhere: disabling moves nothing and brings nothing back.
    locks.Disable(b.hwnd());
    locks.Enable(b.hwnd());
    EXPECT_EQ(GetFocus(), c.hwnd());
}

TEST_F(FocusAroundDisabling, DisablingForGoodMovesTheFocusOnRoundTheEnd) {
    SetFocus(c.hwnd());
    DisableKeepingFocus(c.hwnd());
    EXPECT_FALSE(IsWindowEnabled(c.hwnd()));
    EXPECT_EQ(GetFocus(), a.hwnd());
    // With nothing left to take it, the window itself keeps it.
    for (HWND control : {a.hwnd(), inFrame.hwnd(), b.hwnd()}) EnableWindow(control, FALSE);
    EnableWindow(a.hwnd(), TRUE);
    SetFocus(a.hwnd());
    DisableKeepingFocus(a.hwnd());
    EXPECT_EQ(GetFocus(), host);
}

}  // namespace
}  // namespace lumbrel

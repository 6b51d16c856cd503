#include <windows.h>

#include <gtest/gtest.h>

#include "support/hidden_parent.h"
#include "toolkit/disable_locks.h"

namespace lumbrel {
namespace {

HWND MakeButton(HWND parent) {
    return CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD, 0, 0, 50, 20, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST(DisableLocks, EnabledAgainOnlyWhenTheLastHolderEnds) {
    test::HiddenParent parent;
    HWND control = MakeButton(parent.hwnd());
    DisableLocks locks;
    locks.Disable(control);  // a search
    locks.Disable(control);  // a batch started at one of its yields
    locks.Enable(control);   // the batch ends inside the search
    EXPECT_FALSE(IsWindowEnabled(control));
    EXPECT_EQ(locks.Holders(control), 1);
    locks.Enable(control);  // the search ends
    EXPECT_TRUE(IsWindowEnabled(control));
    EXPECT_EQ(locks.Holders(control), 0);
}

TEST(DisableLocks, ControlDisabledBeforehandStaysDisabled) {
    test::HiddenParent parent;
    HWND control = MakeButton(parent.hwnd());
    EnableWindow(control, FALSE);  // e.g. the build button of a builder that was not found
    DisableLocks locks;
    locks.Disable(control);
    locks.Enable(control);
    EXPECT_FALSE(IsWindowEnabled(control));
}

TEST(DisableLocks, EnableWithoutHolderChangesNothing) {
    test::HiddenParent parent;
    HWND control = MakeButton(parent.hwnd());
    EnableWindow(control, FALSE);
    DisableLocks locks;
    locks.Enable(control);
    EXPECT_FALSE(IsWindowEnabled(control));
}

}  // namespace
}  // namespace lumbrel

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

// The scope ends the run however it is left: nested inside another run, or
// through an exception out of the operation.
TEST(DisabledDuringRun, HoldsItsControlsForTheScopeOnEveryPath) {
    test::HiddenParent parent;
    HWND searched = MakeButton(parent.hwnd());
    HWND shared = MakeButton(parent.hwnd());
    DisableLocks locks;
    bool running = false;
    try {
        const DisabledDuringRun outer(locks, {searched, shared});
        {
            const DisabledDuringRun inner(locks, {shared});
            EXPECT_EQ(locks.Holders(shared), 2);
        }
        EXPECT_FALSE(IsWindowEnabled(shared)) << "the outer run still holds it";
        const FlagDuringRun flag(running);
        EXPECT_TRUE(running);
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(running);
    EXPECT_TRUE(IsWindowEnabled(searched));
    EXPECT_TRUE(IsWindowEnabled(shared));
    EXPECT_EQ(locks.Holders(shared), 0);
}

}  // namespace
}  // namespace lumbrel

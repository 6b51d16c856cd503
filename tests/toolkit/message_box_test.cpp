// The real message box: whose box it is.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/hidden_parent.h"
#include "support/wait_until.h"
#include "toolkit/real_services.h"

namespace lumbrel {
namespace {

BOOL CALLBACK FindMessageBox(HWND hwnd, LPARAM out) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (std::wstring(name) != L"#32770") return TRUE;
    *reinterpret_cast<HWND*>(out) = hwnd;
    return FALSE;
}

// The first message box of the thread, once it is open; nullptr if none ever opens.
HWND WaitForMessageBox(DWORD threadId) {
    HWND found = nullptr;
    test::WaitUntil([&] {
        EnumThreadWindows(threadId, FindMessageBox, reinterpret_cast<LPARAM>(&found));
        return found != nullptr;
    });
    return found;
}

TEST(RealMessageBox, IsOwnedByTheMainWindowWhileAnotherWindowIsActive) {
    test::HiddenParent mainWindow;
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(other);
    SetActiveWindow(other);
    ASSERT_EQ(GetActiveWindow(), other);

    RealServices services;
    services.SetDialogWindow(mainWindow.hwnd());
    std::atomic<HWND> owner{nullptr};
    std::thread answer([&owner, threadId = GetCurrentThreadId()] {
        HWND box = WaitForMessageBox(threadId);
        if (!box) return;
        owner = GetWindow(box, GW_OWNER);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(services.ShowMessage(L"本文", kMbInformation), kAnswerOk);
    answer.join();
    EXPECT_EQ(owner.load(), mainWindow.hwnd());
    DestroyWindow(other);
}

}  // namespace
}  // namespace lumbrel

// The test harness's own checks: fail loudly here when the runner lacks the
// code page or a display, instead of later as a confusing test failure.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/hidden_parent.h"
#include "support/test_services.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

TEST(Harness, AnsiCodePageIsShiftJis) {
    ASSERT_EQ(GetACP(), 932u) << "run the tests with LC_ALL=ja_JP.UTF-8 (tools/wine-session.sh)";
    // 表 is 0x95 0x5C in Shift-JIS: the second byte is the backslash.
    EXPECT_EQ(ToAnsi(L"表"), std::string("\x95\x5c"));
    EXPECT_EQ(FromAnsi("\x95\x5c"), L"表");
    EXPECT_EQ(FromAnsi(ToAnsi(L"ﾌｧｲﾙﾘｽﾄ")), L"ﾌｧｲﾙﾘｽﾄ");
}

TEST(Harness, RealListBoxCanBeCreatedAndFilled) {
    test::HiddenParent parent;
    ASSERT_NE(parent.hwnd(), nullptr) << "no display: run the tests under tools/wine-session.sh";
    HWND list = CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD | LBS_EXTENDEDSEL | LBS_NOTIFY, 0, 0, 200,
                                100, parent.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"起動ﾃﾞｨﾚｸﾄﾘ"));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"second"));
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
    wchar_t text[32] = {};
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"起動ﾃﾞｨﾚｸﾄﾘ");
}

// The session's Xvfb has no window manager. Wine waits up to 2 s for one to
// acknowledge each window of the window manager's that it hides, so every
// message box closed would freeze its program (and the test) for 2 s there.
TEST(Harness, WithoutAWindowManagerWineShowsAndHidesTheWindowsItself) {
    if (GetEnvironmentVariableW(L"LUMBREL_USER_DISPLAY", nullptr, 0) != 0)
        GTEST_SKIP() << "a display of the user's, with a window manager";
    HKEY key = nullptr;
    wchar_t value[8] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        RegQueryValueExW(key, L"Managed", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
    }
    EXPECT_STREQ(value, L"N") << "tools/wine-session.sh sets the X11 driver's Managed to N under its Xvfb";
}

TEST(Harness, TestServicesAnswerMessagesAndActAtYields) {
    test::TestServices services;
    services.answers = {kAnswerCancel};
    EXPECT_EQ(services.ShowMessage(L"first", kMbQuestionOkCancel), kAnswerCancel);
    EXPECT_EQ(services.ShowMessage(L"second", kMbInformation, L"title"), kAnswerOk);
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].text, L"first");
    EXPECT_FALSE(services.messages[0].title.has_value());
    EXPECT_EQ(services.messages[1].title, std::optional<std::wstring>(L"title"));

    // A message posted by the action at the second yield is processed by that yield.
    test::HiddenParent parent;
    HWND list = CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD | LBS_EXTENDEDSEL, 0, 0, 100, 100,
                                parent.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a"));
    services.atYield[2] = [&] { PostMessageW(list, LB_SETSEL, TRUE, -1); };
    services.YieldToMessageLoop();
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
    services.YieldToMessageLoop();
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(services.yields, 2);

    services.clock = 12345u;
    EXPECT_EQ(services.TickCount(), 12345u);
}

}  // namespace
}  // namespace lumbrel

// The live window: its frame and controls as laid out, its place on the
// screen, the keyboard, the handlers and the shut-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/search_scope.h"
#include "settings/ini_value.h"
#include "settings/settings_file.h"
#include "support/hidden_parent.h"
#include "window/centring.h"
#include "window/control_ids.h"
#include "window/layout.h"
#include "window/main_window_fixture.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

namespace id = control_id;

class WindowTest : public test::MainWindowFixture {
protected:
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};

    HWND Control(int controlId) const {
        for (const auto& control : MainWindowLayout()) {
            if (control.id != controlId) continue;
            HWND container = control.container ? Control(control.container) : window->hwnd();
            return GetDlgItem(container, controlId);
        }
        return nullptr;
    }
    // One key through the dialog manager, as the message loop passes it on.
    void Key(UINT message, WPARAM key, bool shift = false) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(state);
        MSG msg{GetFocus(), message, key, message == WM_SYSCHAR ? LPARAM{1} << 29 : 0, 0, {}};
        DispatchOne(msg, window->hwnd());
        test::PumpMessages();
    }
    std::wstring Text(HWND hwnd) const { return Window(hwnd).Text(); }
};

TEST_F(WindowTest, FixedWindowWithEveryControlInPlaceWithItsCaptionAndFont) {
    CreateAndLoad();
    HWND hwnd = window->hwnd();
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_EQ(GetMenu(hwnd), nullptr);
    EXPECT_EQ(Text(hwnd), L"Lumbrel ﾕｰﾃｨﾘﾃｨ");
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 546);   // 8196 twips at 15 twips per pixel
    EXPECT_EQ(client.bottom, 474);  // 7104 twips

    for (const auto& control : MainWindowLayout()) {
        SCOPED_TRACE(testing::Message() << control.id);
        HWND child = Control(control.id);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetParent(child), control.container ? Control(control.container) : hwnd);
        RECT placed{};
        GetWindowRect(child, &placed);
        MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&placed), 2);
        const RECT laidOut = TwipsToPixels(control, 15, 15);
        EXPECT_EQ(placed.left, laidOut.left);
        EXPECT_EQ(placed.top, laidOut.top);
        EXPECT_EQ(placed.right, laidOut.right);
        // A drop-down list's closed height follows its font.
        if (control.kind != ControlKind::DriveList) {
            EXPECT_EQ(placed.bottom, laidOut.bottom);
        }
        if (*control.caption) {
            EXPECT_EQ(Text(child), control.caption);
        }
        EXPECT_TRUE(IsWindowVisible(child));
        EXPECT_EQ(IsWindowEnabled(child) != FALSE,
                  control.id != id::kCmdStop && control.id != id::kCmdExec32 && control.id != id::kCmdExec16);

        LOGFONTW font{};
        ASSERT_TRUE(
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof font, &font));
        const bool fixed = control.font == ControlFont::Window;
        EXPECT_STREQ(font.lfFaceName, fixed ? L"ＭＳ ゴシック" : L"ＭＳ Ｐゴシック");
        EXPECT_EQ(font.lfHeight, control.font == ControlFont::PGothic7_8 ? -10 : -12);
        EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
        EXPECT_EQ(font.lfWeight, FW_NORMAL);
        EXPECT_FALSE(font.lfItalic || font.lfUnderline || font.lfStrikeOut);
    }
    EXPECT_EQ(window->StatusBar.PanelText(kStatusPanelKey), L"3" + std::wstring(kCountSuffix));
    // One scope button for each scope the search knows, and no more.
    EXPECT_EQ(static_cast<size_t>(window->optSearch.Count()), kSearchScopes.size());
    // Push buttons only: none is the default button that Enter would press.
    for (int button : {id::kCommand1, id::kCmdSelectAll, id::kCmdReleaseAll, id::kCmdExec32, id::kCmdExec16,
                       id::kCmdStop, id::kCmdEnd}) {
        EXPECT_EQ(GetWindowLongW(Control(button), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << button;
    }
}

TEST_F(WindowTest, CentredByTheRuleAlsoWhenLargerThanTheScreen) {
    struct Case {
        long screenWidth, screenHeight;  // pixels, at 15 twips per pixel
    } cases[] = {{1280, 1024}, {1281, 777}, {300, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenWidth << "x" << c.screenHeight);
        services.screen = {c.screenWidth * 15, c.screenHeight * 15, 15, 15};
        CreateAndLoad();
        RECT outer{};
        GetWindowRect(window->hwnd(), &outer);
        const long width = outer.right - outer.left;
        const long height = outer.bottom - outer.top;
        EXPECT_EQ(outer.left, CentredEdge(c.screenWidth * 15.0, width * 15.0) / 15);
        EXPECT_EQ(outer.top, CentredEdge(c.screenHeight * 15.0, height * 15.0) / 15);
        // Half the difference either way, to within the dropped pixel.
        EXPECT_LE(std::abs(2 * outer.left - (c.screenWidth - width)), 1);
        EXPECT_LE(std::abs(2 * outer.top - (c.screenHeight - height)), 1);
        window.reset();
    }
}

TEST_F(WindowTest, TabAndShiftTabFollowTheFocusOrderAndAccessKeysLeadToDir1) {
    // cmdStop is disabled and cmdExec16 has no builder: Tab passes them by.
    tree.MakeFile(L"vb\\VB32.EXE");
    test::WriteIniBytes(settingsFile.path(), "[" + ToAnsi(kFileListSection) +
                                                 "]\r\niSearchOption=2\r\n[Visual Basic]\r\nsVB32location=" +
                                                 ToAnsi(tree.Path(L"vb\\VB32.EXE")) + "\r\n");
    Create();
    window->Load(SW_SHOWNORMAL);
    SetForegroundWindow(window->hwnd());
    // An option array is one stop, at its selected button (the stored scope 2).
    const std::vector<int> order{id::kDir1,          id::kLstMenu,    id::kDrive1,     id::kOptInitialDir0,
                                 id::kCommand1,      id::kOptSearch2, id::kChkABSPath, id::kCmdSelectAll,
                                 id::kCmdReleaseAll, id::kCmdExec32,  id::kCmdEnd};
    SetFocus(Control(id::kDir1));
    for (size_t step = 1; step <= order.size(); ++step) {
        Key(WM_KEYDOWN, VK_TAB);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), order[step % order.size()]) << "Tab " << step;
    }
    for (size_t step = 1; step <= order.size(); ++step) {
        Key(WM_KEYDOWN, VK_TAB, true);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), order[(order.size() - step) % order.size()])
            << "Shift+Tab " << step;
    }
    Key(WM_KEYUP, VK_SHIFT);
    for (wchar_t letter : {L'd', L'f', L'v', L'D'}) {
        SetFocus(Control(id::kCmdEnd));
        Key(WM_SYSCHAR, letter);
        EXPECT_EQ(GetFocus(), Control(id::kDir1)) << static_cast<char>(letter);
    }
    EXPECT_EQ(ended, 0);
}

TEST_F(WindowTest, EnterAndEscapePressNoButton) {
    tree.MakeFile(L"vb\\VB32.EXE");
    test::WriteIniBytes(settingsFile.path(),
                        "[Visual Basic]\r\nsVB32location=" + ToAnsi(tree.Path(L"vb\\VB32.EXE")) + "\r\n");
    Create();
    window->Load(SW_SHOWNORMAL);
    SetForegroundWindow(window->hwnd());
    int clicks = 0;
    window->cmdExec32.onClick = [&] { ++clicks; };
    const int refreshes = Refreshes();
    for (int control : {id::kCommand1, id::kCmdEnd, id::kCmdExec32, id::kCmdSelectAll, id::kOptSearch1,
                        id::kChkABSPath, id::kLstMenu, id::kDir1}) {
        SetFocus(Control(control));
        Key(WM_KEYDOWN, VK_RETURN);
        Key(WM_KEYDOWN, VK_ESCAPE);
        EXPECT_EQ(GetWindowLongW(Control(id::kCmdEnd), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    }
    EXPECT_TRUE(services.messages.empty());  // Command1 was not pressed
    EXPECT_EQ(ended, 0);                     // nor cmdEnd
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(window->chkABSPath.Value());
    EXPECT_EQ(Refreshes(), refreshes);
    EXPECT_TRUE(IsWindow(window->hwnd()));
}

TEST_F(WindowTest, HandlersFollowScopeDirectoryDisplayAndSelection) {
    CreateAndLoad();
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"a.VBP", L"sub\\b.VBP", L"sub\\deep\\c.VBP"}));

    window->optSearch.Button(1).Send(BM_CLICK);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"a.VBP", L"sub\\b.VBP"}));
    window->chkABSPath.view().Send(BM_CLICK);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{work + L"\\a.VBP", work + L"\\sub\\b.VBP"}));
    window->chkABSPath.view().Send(BM_CLICK);

    ASSERT_TRUE(window->Dir1.SetPath(start));
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"s.VBP", L"inner\\t.VBP"}));
    EXPECT_EQ(window->StatusBar.PanelText(kStatusPanelKey), L"2" + std::wstring(kCountSuffix));

    SendMessageW(Control(id::kCmdSelectAll), BM_CLICK, 0, 0);
    test::PumpMessages();  // the selection is posted
    EXPECT_EQ(window->lstMenu.SelectedCount(), 2);
    SendMessageW(Control(id::kCmdReleaseAll), BM_CLICK, 0, 0);
    test::PumpMessages();
    EXPECT_EQ(window->lstMenu.SelectedCount(), 0);
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(ended, 0);
}

TEST_F(WindowTest, Command1StoresTheShownDirectoryAndTheShutDownWritesTheChoicesOfThatMoment) {
    struct Case {
        const char* name;
        bool chooseFirstAfterwards;
        bool closeWithCmdEnd;
    } cases[] = {{"kept, closed by cmdEnd", false, true},
                 {"then optInitialDir(0), closed by the title bar", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteIniBytes(settingsFile.path(), "");
        ended = 0;
        services.messages.clear();
        CreateAndLoad();
        ASSERT_TRUE(window->Dir1.SetPath(start));
        SendMessageW(Control(id::kCmdSelectAll), BM_CLICK, 0, 0);
        SendMessageW(Control(id::kCommand1), BM_CLICK, 0, 0);
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].text, L"ｶﾚﾝﾄﾊﾟｽをINIﾌｧｲﾙに登録しました｡");
        EXPECT_EQ(services.messages[0].flags, 64u);
        EXPECT_FALSE(services.messages[0].title.has_value());  // the application title
        EXPECT_TRUE(window->optInitialDir.IsSelected(1));
        EXPECT_EQ(window->ProgramSettings.sInitialDir, window->Dir1.Path());
        // Nothing reaches the file before the shut-down.
        EXPECT_EQ(std::get<std::wstring>(*ReadIniValue(kStartDirectorySection, L"sInitialDir")), L"");

        if (c.chooseFirstAfterwards) window->optInitialDir.Button(0).Send(BM_CLICK);
        window->optSearch.Button(2).Send(BM_CLICK);
        window->chkABSPath.view().Send(BM_CLICK);
        if (c.closeWithCmdEnd) {
            SendMessageW(Control(id::kCmdEnd), BM_CLICK, 0, 0);
        } else {
            SendMessageW(window->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        EXPECT_EQ(ended, 1);
        ProgramSettings saved;
        LoadSettings(saved);
        EXPECT_EQ(saved.sInitialDir, window->Dir1.Path());
        EXPECT_EQ(saved.iEnableInitialDir, c.chooseFirstAfterwards ? 0 : 1);
        EXPECT_EQ(saved.iSearchOption, 2);
        EXPECT_EQ(saved.iShowAbsolutePath, 1);
        window.reset();
    }
}

}  // namespace
}  // namespace lumbrel

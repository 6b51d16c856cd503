// The horizontal extent around the rows boundary and with fonts that differ
// between the list and its parent, and the posted bulk selection.
#include <windows.h>

#include <gtest/gtest.h>

#include "catalogue/bulk_selection.h"
#include "catalogue/list_sizing.h"
#include "support/hidden_parent.h"
#include "toolkit/handles.h"

namespace lumbrel {
namespace {

struct ListSizingTest : testing::Test {
    ListSizingTest() {
        // 3828 twips at 15 twips per pixel, laid out as 255 pixels.
        list.Create(parent.hwnd(), 1, RECT{0, 0, 300, 255});
        list.SetItemHeight(12);
    }
    int WidthInListFont(const std::wstring& text) const {
        WindowDC dc(nullptr);
        SelectedObject font(dc.get(), list.view().Font() ? static_cast<HGDIOBJ>(list.view().Font())
                                                         : GetStockObject(SYSTEM_FONT));
        SIZE size{};
        GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    void Fill(int count, const std::wstring& text) const {
        list.Clear();
        for (int i = 0; i < count; ++i) list.Add(text);
    }

    test::HiddenParent parent;
    ListBox list;
};

TEST_F(ListSizingTest, EmptyListGetsTheMarginOnly) {
    list.SetHorizontalExtent(500);
    FitHorizontalExtent(list);
    EXPECT_EQ(list.HorizontalExtent(), 30);
    EXPECT_FALSE(NeedsVerticalScroll(list));
}

TEST_F(ListSizingTest, ScrollBarWidthCountsOnlyBeyondTheRowsThatFit) {
    const std::wstring text = L"C:\\VB\\PROJECTS\\SAMPLE.VBP";
    const int base = WidthInListFont(text) + 30;
    const struct {
        int entries;
        bool needsScroll;
        int extent;
    } cases[] = {
        {1, false, base},
        {21, false, base},  // 255 / 12 = 21 rows
        {22, true, base + GetSystemMetrics(SM_CXVSCROLL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        Fill(c.entries, text);
        EXPECT_EQ(NeedsVerticalScroll(list), c.needsScroll);
        FitHorizontalExtent(list);
        EXPECT_EQ(list.HorizontalExtent(), c.extent);
    }
    // Set on every call, also when it shrinks.
    Fill(1, L"x");
    FitHorizontalExtent(list);
    EXPECT_EQ(list.HorizontalExtent(), WidthInListFont(L"x") + 30);
}

TEST_F(ListSizingTest, WidestEntryMeasuredWholeInTheListsFontParentUntouched) {
    LOGFONTW spec{};
    spec.lfHeight = -24;
    spec.lfCharSet = SHIFTJIS_CHARSET;
    wcscpy(spec.lfFaceName, L"ＭＳ ゴシック");
    FontHandle big(CreateFontIndirectW(&spec));
    FontHandle parentFont(CreateFontW(-9, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial"));
    list.view().SetFont(big.font());
    SendMessageW(parent.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(parentFont.font()), FALSE);
    const HFONT parentFontBefore = reinterpret_cast<HFONT>(SendMessageW(parent.hwnd(), WM_GETFONT, 0, 0));
    HDC parentDc = GetDC(parent.hwnd());
    const HGDIOBJ parentDcFontBefore = GetCurrentObject(parentDc, OBJ_FONT);
    ReleaseDC(parent.hwnd(), parentDc);

    const std::wstring wide = L"表示ソフト十能\\ﾌﾟﾛｼﾞｪｸﾄ.VBP";  // double-byte, some with a 0x5C trail byte
    list.Add(L"short.VBP");
    list.Add(wide);
    FitHorizontalExtent(list);
    EXPECT_EQ(list.HorizontalExtent(), WidthInListFont(wide) + 30);
    EXPECT_GT(WidthInListFont(wide), WidthInListFont(L"short.VBP"));

    EXPECT_EQ(list.view().Font(), big.font());
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(parent.hwnd(), WM_GETFONT, 0, 0)), parentFontBefore);
    parentDc = GetDC(parent.hwnd());
    EXPECT_EQ(GetCurrentObject(parentDc, OBJ_FONT), parentDcFontBefore);
    ReleaseDC(parent.hwnd(), parentDc);
}

TEST_F(ListSizingTest, SelectAllAndNoneTakeEffectWhenThePostedMessageIsProcessed) {
    SetAllSelected(list, true);  // empty list: nothing to select
    test::PumpMessages();
    EXPECT_EQ(list.SelectedCount(), 0);

    Fill(5, L"entry");
    list.Select(2, true);
    SetAllSelected(list, true);
    EXPECT_EQ(list.SelectedCount(), 1);  // only queued so far
    test::PumpMessages();
    EXPECT_EQ(list.SelectedCount(), 5);
    SetAllSelected(list, false);
    test::PumpMessages();
    EXPECT_EQ(list.SelectedCount(), 0);
}

}  // namespace
}  // namespace lumbrel

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hidden_parent.h"
#include "toolkit/list_box.h"

namespace lumbrel {
namespace {

struct ListBoxTest : testing::Test {
    ListBoxTest() { list.Create(parent.hwnd(), 1, RECT{0, 0, 300, 255}); }
    test::HiddenParent parent;
    ListBox list;
};

TEST_F(ListBoxTest, KeepsLaidOutHeightAndAppendOrder) {
    RECT outer{};
    GetWindowRect(list.hwnd(), &outer);
    EXPECT_EQ(outer.bottom - outer.top, 255);
    const LONG style = GetWindowLongW(list.hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & LBS_EXTENDEDSEL);
    EXPECT_FALSE(style & LBS_SORT);
    for (const wchar_t* text : {L"zeta.VBP", L"alpha.VBP", L"表示\\ソフト.VBP"}) list.Add(text);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(0), L"zeta.VBP");
    EXPECT_EQ(list.Text(2), L"表示\\ソフト.VBP");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ListBoxTest, SetTextReplacesInPlaceAndKeepsSelection) {
    for (const wchar_t* text : {L"a", L"b", L"c", L"d"}) list.Add(text);
    list.Select(1, true);
    list.Select(3, true);
    list.SetText(1, L"B-long");
    list.SetText(2, L"C-long");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Text(1), L"B-long");
    EXPECT_EQ(list.Text(2), L"C-long");
    EXPECT_EQ(list.Text(3), L"d");
    EXPECT_EQ(list.GetSelItems(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.SelectedCount(), 2);
}

TEST_F(ListBoxTest, ReplaceTextsKeepsSelectionAnchorCaretAndTopRow) {
    for (int i = 0; i < 40; ++i) list.Add(L"entry " + std::to_wstring(i));
    for (int i : {2, 3, 4, 9, 30}) list.Select(i, true);
    SendMessageW(list.hwnd(), LB_SETANCHORINDEX, 3, 0);
    SendMessageW(list.hwnd(), LB_SETCARETINDEX, 30, FALSE);
    SendMessageW(list.hwnd(), LB_SETTOPINDEX, 12, 0);
    const LRESULT top = SendMessageW(list.hwnd(), LB_GETTOPINDEX, 0, 0);
    ASSERT_GT(top, 0);

    list.ReplaceTexts([](int i) { return L"replaced " + std::to_wstring(i); });
    ASSERT_EQ(list.Count(), 40);
    for (int i : {0, 17, 39}) EXPECT_EQ(list.Text(i), L"replaced " + std::to_wstring(i));
    EXPECT_EQ(list.GetSelItems(), (std::vector<int>{2, 3, 4, 9, 30}));
    EXPECT_EQ(SendMessageW(list.hwnd(), LB_GETANCHORINDEX, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list.hwnd(), LB_GETCARETINDEX, 0, 0), 30);
    EXPECT_EQ(SendMessageW(list.hwnd(), LB_GETTOPINDEX, 0, 0), top);
}

}  // namespace
}  // namespace lumbrel

#include "toolkit/list_box.h"

#include <algorithm>

#include "toolkit/child_control.h"

namespace lumbrel {

bool ListBox::Create(HWND parent, int controlId, const RECT& pixels) {
    // LBS_NOINTEGRALHEIGHT: the rows that fit are computed from the laid-out
    // height, so the list must not shrink itself to whole rows.
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL |
                            LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    HWND hwnd = CreateChildControl(parent, L"LISTBOX", nullptr, style, controlId, pixels);
    return Attach(hwnd);
}

void ListBox::Clear() const noexcept {
    window_.Send(LB_RESETCONTENT);
}

void ListBox::Add(const std::wstring& text) const noexcept {
    window_.Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int ListBox::Count() const noexcept {
    const LRESULT count = window_.Send(LB_GETCOUNT);
    return count < 0 ? 0 : static_cast<int>(count);
}

std::wstring ListBox::Text(int index) const {
    const LRESULT length = window_.Send(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (length == LB_ERR) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        window_.Send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == LB_ERR ? 0 : static_cast<size_t>(copied));
    return text;
}

void ListBox::SetText(int index, const std::wstring& text) const noexcept {
    const bool selected = IsSelected(index);
    window_.Send(LB_DELETESTRING, static_cast<WPARAM>(index));
    window_.Send(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    if (selected) Select(index, true);
}

void ListBox::ReplaceTexts(const std::function<std::wstring(int index)>& textOf) const {
    const int count = Count();
    const std::vector<int> selected = GetSelItems();
    const LRESULT anchor = window_.Send(LB_GETANCHORINDEX);
    const LRESULT caret = window_.Send(LB_GETCARETINDEX);
    const LRESULT top = window_.Send(LB_GETTOPINDEX);
    Clear();
    window_.Send(LB_INITSTORAGE, static_cast<WPARAM>(count), 0);
    for (int i = 0; i < count; ++i) Add(textOf(i));
    // Runs of selected entries in one message each ("select all" is one run).
    for (size_t first = 0; first < selected.size();) {
        size_t last = first;
        while (last + 1 < selected.size() && selected[last + 1] == selected[last] + 1) ++last;
        window_.Send(LB_SELITEMRANGEEX, static_cast<WPARAM>(selected[first]),
                     static_cast<LPARAM>(selected[last]));
        first = last + 1;
    }
    if (anchor >= 0 && anchor < count) window_.Send(LB_SETANCHORINDEX, static_cast<WPARAM>(anchor));
    if (caret >= 0 && caret < count) window_.Send(LB_SETCARETINDEX, static_cast<WPARAM>(caret), FALSE);
    if (top >= 0 && top < count) window_.Send(LB_SETTOPINDEX, static_cast<WPARAM>(top));
}

bool ListBox::IsSelected(int index) const noexcept {
    return window_.Send(LB_GETSEL, static_cast<WPARAM>(index)) > 0;
}

void ListBox::Select(int index, bool selected) const noexcept {
    window_.Send(LB_SETSEL, selected ? TRUE : FALSE, static_cast<LPARAM>(index));
}

int ListBox::SelectedCount() const noexcept {
    const LRESULT count = window_.Send(LB_GETSELCOUNT);
    return count < 0 ? 0 : static_cast<int>(count);
}

std::vector<int> ListBox::GetSelItems() const {
    std::vector<int> items(static_cast<size_t>(SelectedCount()));
    if (items.empty()) return items;
    const LRESULT got = window_.Send(LB_GETSELITEMS, static_cast<WPARAM>(items.size()),
                                     reinterpret_cast<LPARAM>(items.data()));
    items.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return items;
}

int ListBox::TopIndex() const noexcept {
    return static_cast<int>(window_.Send(LB_GETTOPINDEX));
}

void ListBox::SetTopIndex(int index) const noexcept {
    window_.Send(LB_SETTOPINDEX, static_cast<WPARAM>(index));
}

void ListBox::ScrollIntoView(int index) const noexcept {
    if (index < 0 || index >= Count()) return;
    RECT client{};
    GetClientRect(window_.hwnd(), &client);
    const int itemHeight = ItemHeight();
    // The list is as high as laid out, so its last row may show in part: only whole rows count.
    const int rows = itemHeight > 0 ? std::max(1, static_cast<int>(client.bottom - client.top) / itemHeight) : 1;
    const int top = TopIndex();
    if (index >= top && index < top + rows) return;
    SetTopIndex(index);
}

void ListBox::SetRedraw(bool redraw) const noexcept {
    window_.Send(WM_SETREDRAW, redraw ? TRUE : FALSE);
    // Turning redrawing back on does not repaint by itself.
    if (redraw) InvalidateRect(window_.hwnd(), nullptr, TRUE);
}

int ListBox::ItemHeight() const noexcept {
    return static_cast<int>(window_.Send(LB_GETITEMHEIGHT, 0));
}

void ListBox::SetItemHeight(int pixels) const noexcept {
    window_.Send(LB_SETITEMHEIGHT, 0, MAKELPARAM(pixels, 0));
}

int ListBox::HorizontalExtent() const noexcept {
    return static_cast<int>(window_.Send(LB_GETHORIZONTALEXTENT));
}

void ListBox::SetHorizontalExtent(int pixels) const noexcept {
    window_.Send(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(pixels));
}

}  // namespace lumbrel

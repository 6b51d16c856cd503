// The project list lstMenu: a list box with extended multiple selection, not
// sorted (entries stay where they were appended), with scroll bars, and exactly
// as high as laid out. Each method is one or two list-box messages.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/control.h"

namespace lumbrel {

class ListBox final : public Control {
public:
    bool Create(HWND parent, int controlId, const RECT& pixels);

    void Clear() const noexcept;
    void Add(const std::wstring& text) const noexcept;
    int Count() const noexcept;
    std::wstring Text(int index) const;
    // Replaces the text of an entry in its place; a selected entry stays selected.
    void SetText(int index, const std::wstring& text) const noexcept;
    // Replaces the text of every entry in its place with textOf(index), keeping
    // the selection, the anchor, the caret and the top row: the list is filled
    // anew, since replacing entries one by one moves the rest of the list each
    // time and costs the square of the count.
    void ReplaceTexts(const std::function<std::wstring(int index)>& textOf) const;

    bool IsSelected(int index) const noexcept;
    void Select(int index, bool selected) const noexcept;
    int SelectedCount() const noexcept;
    std::vector<int> GetSelItems() const;

    // The entry shown in the top row.
    int TopIndex() const noexcept;
    void SetTopIndex(int index) const noexcept;
    // Brings the entry into sight when no whole row of the list shows it, as
    // the list's top row, so the entries after it show too; an entry in sight
    // leaves the list where it is.
    void ScrollIntoView(int index) const noexcept;

    // Off around bulk changes; on again invalidates the list so it shows the result.
    void SetRedraw(bool redraw) const noexcept;

    int ItemHeight() const noexcept;
    void SetItemHeight(int pixels) const noexcept;
    int HorizontalExtent() const noexcept;
    void SetHorizontalExtent(int pixels) const noexcept;

private:
};

}  // namespace lumbrel

// How far the project list scrolls sideways: far enough to show its widest
// entry whole, with a margin, also while a vertical scroll bar takes part of it.
#pragma once

#include "toolkit/list_box.h"

namespace lumbrel {

// The margin beyond the widest entry, in pixels.
inline constexpr int kExtentMargin = 30;

// Measures every entry in the list's own font and sets the horizontal extent to
// the widest width, plus a vertical scroll bar's width when one is needed, plus
// the margin. Set on every call: also when it shrinks, also for an empty list.
void FitHorizontalExtent(const ListBox& list);

// True when the list has more entries than the rows that fit into its outer
// height (borders included). An empty list asks nothing of the list.
bool NeedsVerticalScroll(const ListBox& list);

}  // namespace lumbrel

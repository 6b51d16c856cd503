// Selecting or deselecting every entry of the project list at once.
#pragma once

#include "toolkit/list_box.h"

namespace lumbrel {

// Posts LB_SETSEL for all entries: the selection changes when the window next
// takes its messages, after the calling handler has returned.
void SetAllSelected(const ListBox& list, bool selected);

}  // namespace lumbrel

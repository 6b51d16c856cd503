#include "catalogue/bulk_selection.h"

namespace lumbrel {

void SetAllSelected(const ListBox& list, bool selected) {
    // -1 selects, 0 deselects; an lParam of -1 stands for every entry.
    list.view().Post(LB_SETSEL, selected ? static_cast<WPARAM>(-1) : 0, static_cast<LPARAM>(-1));
}

}  // namespace lumbrel

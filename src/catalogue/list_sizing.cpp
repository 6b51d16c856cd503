#include "catalogue/list_sizing.h"

#include "toolkit/handles.h"

namespace lumbrel {

void FitHorizontalExtent(const ListBox& list) {
    int widest = 0;
    {
        // Measured on the list's own device context with the list's font, so the
        // parent window's font is never touched.
        WindowDC dc(list.hwnd());
        HGDIOBJ font = list.view().Font();
        SelectedObject selected(dc.get(), font ? font : GetStockObject(SYSTEM_FONT));
        const int count = list.Count();
        for (int i = 0; i < count; ++i) {
            const std::wstring text = list.Text(i);
            SIZE size{};
            if (!text.empty() &&
                GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size) &&
                size.cx > widest) {
                widest = size.cx;
            }
        }
    }
    const int scrollBar = NeedsVerticalScroll(list) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    list.SetHorizontalExtent(widest + scrollBar + kExtentMargin);
}

bool NeedsVerticalScroll(const ListBox& list) {
    const int count = list.Count();
    if (count == 0) return false;
    // The layout converts the list's height from twips with the screen's twips
    // per pixel, so its outer height in pixels is that height converted back.
    RECT outer{};
    GetWindowRect(list.hwnd(), &outer);
    const int heightPixels = outer.bottom - outer.top;
    const int itemHeight = list.ItemHeight();
    const int rows = itemHeight > 0 ? heightPixels / itemHeight : 0;
    return rows < count;
}

}  // namespace lumbrel

// The status bar at the foot of the main window: a comctl32 status window whose
// panels are looked up by key. A spring panel takes whatever width the fixed
// panels leave; the program's one panel, "Status", is a spring of text style.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/control.h"

namespace lumbrel {

inline constexpr wchar_t kStatusPanelKey[] = L"Status";

class StatusBar final : public Control {
public:
    // The bar sits exactly where laid out (no parent alignment, no size grip).
    bool Create(HWND parent, int controlId, const RECT& pixels);

    // Appends a panel; widthPixels is ignored for a spring.
    void AddPanel(const std::wstring& key, int widthPixels, bool spring);
    // Shares the width among the panels again, after the bar was moved or resized.
    void ArrangePanels() const;

    // False when no panel has the key.
    bool SetPanelText(const std::wstring& key, const std::wstring& text) const;
    std::wstring PanelText(const std::wstring& key) const;
    // Paints the bar now instead of at the next pass of the message loop.
    void RepaintNow() const noexcept;

private:
    struct Panel {
        std::wstring key;
        int width = 0;
        bool spring = false;
    };
    int IndexOf(const std::wstring& key) const noexcept;

    std::vector<Panel> panels_;
};

}  // namespace lumbrel

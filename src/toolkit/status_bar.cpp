#include "toolkit/status_bar.h"

#include <commctrl.h>

#include "toolkit/child_control.h"

namespace lumbrel {

bool StatusBar::Create(HWND parent, int controlId, const RECT& pixels) {
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    HWND hwnd = CreateChildControl(parent, STATUSCLASSNAMEW, nullptr, style, controlId, pixels);
    return Attach(hwnd);
}

void StatusBar::AddPanel(const std::wstring& key, int widthPixels, bool spring) {
    panels_.push_back({key, widthPixels, spring});
    ArrangePanels();
}

void StatusBar::ArrangePanels() const {
    if (panels_.empty()) return;
    RECT client{};
    GetClientRect(window_.hwnd(), &client);
    int fixed = 0;
    int springs = 0;
    for (const Panel& panel : panels_) {
        if (panel.spring) {
            ++springs;
        } else {
            fixed += panel.width;
        }
    }
    const int spare = client.right - fixed > 0 ? client.right - fixed : 0;
    std::vector<int> rightEdges;
    int edge = 0;
    int springsLeft = springs;
    int spareLeft = spare;
    for (const Panel& panel : panels_) {
        int width = panel.width;
        if (panel.spring) {
            width = spareLeft / springsLeft--;
            spareLeft -= width;
        }
        edge += width;
        rightEdges.push_back(edge);
    }
    // The last panel reaches the bar's right end.
    rightEdges.back() = -1;
    window_.Send(SB_SETPARTS, rightEdges.size(), reinterpret_cast<LPARAM>(rightEdges.data()));
}

int StatusBar::IndexOf(const std::wstring& key) const noexcept {
    for (size_t i = 0; i < panels_.size(); ++i) {
        if (panels_[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

bool StatusBar::SetPanelText(const std::wstring& key, const std::wstring& text) const {
    const int index = IndexOf(key);
    if (index < 0) return false;
    window_.Send(SB_SETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    return true;
}

std::wstring StatusBar::PanelText(const std::wstring& key) const {
    const int index = IndexOf(key);
    if (index < 0) return {};
    const LRESULT length = LOWORD(window_.Send(SB_GETTEXTLENGTHW, static_cast<WPARAM>(index)));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        LOWORD(window_.Send(SB_GETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data())));
    text.resize(static_cast<size_t>(copied));
    return text;
}

void StatusBar::RepaintNow() const noexcept {
    RedrawWindow(window_.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

}  // namespace lumbrel

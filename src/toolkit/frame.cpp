/*
 * Implements a child window that paints a captioned box and passes its children's messages on.
 * Create hands the object to Procedure through the creation parameters; Procedure keeps its
 * address in the window's user data and sends messages to Handle. The object must therefore stay
 * at one address while its window lives. OnPaint reads the font, caption and enabled state afresh
 * each time.
 */
#include "toolkit/frame.h"

#include "toolkit/handles.h"

namespace lumbrel {

namespace {

constexpr wchar_t kFrameClass[] = L"LumbrelFrame";

ATOM RegisterFrameClass(WNDPROC procedure) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class brush takes a system colour as its index plus one, so that index zero is not read as
    // no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFrameClass;
    return RegisterClassExW(&wc);
}

}  // namespace

bool AcceptsInput(HWND control) noexcept {
    for (HWND window = control; window; window = GetParent(window)) {
        if (!IsWindowEnabled(window)) return false;
        // The walk ends at the top-level window, already checked above. For a popup, GetParent
        // would go on to its owner, whose state does not matter here.
        if (!(GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) break;
    }
    // A null control also ends here, since the loop never runs.
    return true;
}

bool Frame::Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption) {
    static const ATOM atom = RegisterFrameClass(&Frame::Procedure);
    (void)atom;
    // WS_EX_CONTROLPARENT lets the dialog manager tab into the controls inside.
    HWND hwnd = CreateWindowExW(
        WS_EX_CONTROLPARENT, kFrameClass, caption.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
        pixels.left, pixels.top, pixels.right - pixels.left, pixels.bottom - pixels.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr), this);
    return Attach(hwnd);
}

LRESULT CALLBACK Frame::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* frame = static_cast<Frame*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // This message arrives before CreateWindowExW returns, and Handle needs window_ for the
        // messages sent during creation.
        frame->window_ = Window(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<Frame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!frame) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The local pointer still serves this last message; later ones find no object and get the
    // default handling.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return frame->Handle(message, wParam, lParam);
}

LRESULT Frame::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = window_.hwnd();
    switch (message) {
        case WM_COMMAND:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
            // The controls inside are routed here, where their IDs are known (a
            // measured item names only its ID); what no control takes goes on.
            if (const auto routed = RouteToControl(hwnd, message, wParam, lParam)) return *routed;
            return SendMessageW(GetParent(hwnd), message, wParam, lParam);
        case WM_NOTIFY:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
            // The parent's answer goes back unchanged: for the colour messages it is the brush for
            // the control's background.
            return SendMessageW(GetParent(hwnd), message, wParam, lParam);
        case WM_SETFONT:
            // The font is borrowed: the frame never deletes it, so it must stay valid while the
            // frame can paint.
            font_ = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_SETTEXT: {
            // The default procedure stores the caption, which OnPaint reads back; it does not
            // repaint the client area where the caption is drawn.
            const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void Frame::OnPaint() {
    HWND hwnd = window_.hwnd();
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client;
    GetClientRect(hwnd, &client);
    SelectedObject font(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring caption = window_.Text();
    SIZE textSize{};
    // An empty caption is measured as one space, so the height is still that of a text line and
    // the box keeps its place.
    GetTextExtentPoint32W(dc, caption.empty() ? L" " : caption.c_str(),
                          caption.empty() ? 1 : static_cast<int>(caption.size()), &textSize);
    // The line of the box runs through the middle of the caption.
    RECT box = client;
    box.top += textSize.cy / 2;
    DrawEdge(dc, &box, EDGE_ETCHED, BF_RECT);
    if (!caption.empty()) {
        // Blanks the edge behind the caption with 2 pixels to spare on each side: a text 50 wide
        // clears 8 to 62 and is written at 10.
        RECT text{8, 0, 8 + textSize.cx + 4, textSize.cy};
        FillRect(dc, &text, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        TextOutW(dc, text.left + 2, 0, caption.c_str(), static_cast<int>(caption.size()));
    }
    EndPaint(hwnd, &paint);
}

}  // namespace lumbrel

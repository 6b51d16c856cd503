#include "window/main_window.h"

#include <algorithm>

#include "catalogue/bulk_selection.h"
#include "resources/resource_ids.h"
#include "toolkit/control.h"
#include "toolkit/font.h"
#include "window/control_ids.h"

namespace lumbrel {

namespace {

ATOM RegisterMainWindowClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    // The program's icon, when the module carries it (a test program does not).
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_LUMBREL));
    wc.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_LUMBREL), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClass;
    return RegisterClassExW(&wc);
}

// Fixed single border with a caption, the system menu and a minimise box; no
// menu bar, no sizing border, no maximise box.
constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

MainWindow::MainWindow(Services& services)
    : endProgram([] { ExitProcess(0); }), status(StatusBar, services), services_(services) {}

MainWindow::~MainWindow() {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

bool MainWindow::Create(HINSTANCE instance) {
    static const ATOM atom = RegisterMainWindowClass(instance, &MainWindow::Procedure);
    (void)atom;
    const ScreenMeasures screen = services_.Screen();
    RECT frame{0, 0, TwipsToPixelsAt(kClientWidthTwips, screen.DpiX()),
               TwipsToPixelsAt(kClientHeightTwips, screen.DpiY())};
    AdjustWindowRectEx(&frame, kMainWindowStyle, FALSE, 0);
    // Created hidden: the load event shows it part-way through the start-up.
    hwnd_ =
        CreateWindowExW(0, kMainWindowClass, kMainWindowCaption, kMainWindowStyle, 0, 0,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!hwnd_) return false;

    const int pixelsPerInch = screen.DpiY();
    gothic9_ = CreateJapaneseFont(kGothicFace, 9, pixelsPerInch);
    pGothic9_ = CreateJapaneseFont(kPGothicFace, 9, pixelsPerInch);
    pGothic7_8_ = CreateJapaneseFont(kPGothicFace, 7.8, pixelsPerInch);
    if (!CreateControls()) return false;

    catalogue_ = std::make_unique<ProjectCatalogue>(
        CatalogueControls{lstMenu, Dir1.view(), Drive1.view(), fraSearchOption.view(), optSearch, chkABSPath,
                          status, [this] { return Dir1.Path(); }},
        services_, locks, WindowReady);
    ConnectHandlers();
    return true;
}

bool MainWindow::CreateControls() {
    const ScreenMeasures screen = services_.Screen();
    bool created = true;
    for (const ControlLayout& control : MainWindowLayout()) {
        HWND container = control.container == 0 ? hwnd_ : GetDlgItem(hwnd_, control.container);
        const RECT pixels = TwipsToPixels(control, screen);
        const auto slot =
            std::find_if(controlSlots_.begin(), controlSlots_.end(),
                         [&](const ControlSlot& candidate) { return candidate.id == control.id; });
        if (!container || slot == controlSlots_.end() || !slot->create(container, pixels, control.caption)) {
            created = false;
            continue;
        }
        Window(GetDlgItem(container, control.id)).SetFont(FontFor(control.font));
    }
    cmdStop.view().Enable(false);
    // The first control of the tab order (Dir1) takes the focus when the window is first activated.
    lastFocus_ = Dir1.hwnd();
    StatusBar.AddPanel(kStatusPanelKey, 0, true);
    // How far a batch is, beside the status text; empty until the first batch.
    StatusBar.AddPanel(kProgressPanelKey, TwipsToPixelsAt(kProgressPanelTwips, screen.DpiX()), false);
    StatusBar.ArrangePanels();
    return created;
}

HFONT MainWindow::FontFor(ControlFont font) const noexcept {
    switch (font) {
        case ControlFont::Window:
            return gothic9_.font();
        case ControlFont::PGothic9:
            return pGothic9_.font();
        case ControlFont::PGothic7_8:
            return pGothic7_8_.font();
    }
    return gothic9_.font();
}

void MainWindow::MoveFocus(WPARAM wParam, LPARAM lParam) {
    // The dialog manager asks a window for focus moves with WM_NEXTDLGCTL, as it
    // would ask a dialog: for a label's access key it first gives the label the
    // focus, then asks for the next control that can take it. A plain window
    // ignores that message, so it is answered here in the dialog's way.
    HWND target = nullptr;
    if (lParam != 0) {
        target = reinterpret_cast<HWND>(wParam);
    } else {
        HWND focus = GetFocus();
        target = GetNextDlgTabItem(hwnd_, focus && IsChild(hwnd_, focus) ? focus : nullptr, wParam != 0);
    }
    if (target && IsChild(hwnd_, target)) SetFocus(target);
}

void MainWindow::OnActivate(WPARAM wParam) {
    // A plain window gives the focus to itself on activation, which leaves the
    // keyboard with no control: back to the control that had it, as a dialog does.
    HWND focus = GetFocus();
    if (LOWORD(wParam) == WA_INACTIVE) {
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        return;
    }
    if (HIWORD(wParam)) return;  // minimised: no focus to give
    HWND target = lastFocus_;
    if (!target || !IsWindow(target) || !IsWindowVisible(target) || !AcceptsInput(target)) {
        target = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    }
    SetFocus(target && IsChild(hwnd_, target) ? target : hwnd_);
}

LRESULT CALLBACK MainWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // IDOK and IDCANCEL come from the dialog manager for Enter and
            // Escape; no control has those IDs, so neither presses a button.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) return 0;
            [[fallthrough]];
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
            if (const auto routed = RouteToControl(hwnd_, message, wParam, lParam)) return *routed;
            break;
        case WM_ACTIVATE:
            OnActivate(wParam);
            return 0;
        case WM_NEXTDLGCTL:
            MoveFocus(wParam, lParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(gothic9_.font());
        case WM_SYSCOMMAND:
            if (OnBatchMenuCommand(static_cast<UINT>(wParam & 0xFFF0))) return 0;
            break;
        case WM_CLOSE:
            Unload();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // Log-off and shut-down end the program without WM_CLOSE; the
            // settings are saved as on a close. Not when the end was called off.
            if (wParam) Unload();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace lumbrel

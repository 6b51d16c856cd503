#include "window/main_window.h"

#include "catalogue/bulk_selection.h"
#include "window/control_ids.h"
#include "window/resources/resource_ids.h"
#include "toolkit/font.h"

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
    RECT frame{0, 0, TwipsToPixels(kClientWidthTwips, screen.twipsPerPixelX),
               TwipsToPixels(kClientHeightTwips, screen.twipsPerPixelY)};
    AdjustWindowRectEx(&frame, kMainWindowStyle, FALSE, 0);
    // Created hidden: the load event shows it part-way through the start-up.
    hwnd_ =
        CreateWindowExW(0, kMainWindowClass, kMainWindowCaption, kMainWindowStyle, 0, 0,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!hwnd_) return false;

    const int pixelsPerInch =
        static_cast<int>(1440 / (screen.twipsPerPixelY > 0 ? screen.twipsPerPixelY : 15));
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
        const RECT pixels = TwipsToPixels(control, screen.twipsPerPixelX, screen.twipsPerPixelY);
        if (!container || !CreateControl(control, container, pixels)) {
            created = false;
            continue;
        }
        Window(GetDlgItem(container, control.id)).SetFont(FontFor(control.font));
    }
    cmdStop.view().Enable(false);
    StatusBar.AddPanel(kStatusPanelKey, 0, true);
    StatusBar.ArrangePanels();
    return created;
}

bool MainWindow::CreateControl(const ControlLayout& control, HWND container, const RECT& pixels) {
    namespace id = control_id;
    const std::wstring caption = control.caption;
    switch (control.id) {
        case id::kDir1:
            return Dir1.Create(container, control.id, pixels);
        case id::kLstMenu:
            return lstMenu.Create(container, control.id, pixels);
        case id::kDrive1:
            return Drive1.Create(container, control.id, pixels);
        case id::kFrame3:
            return Frame3.Create(container, control.id, pixels, caption);
        case id::kFraSearchOption:
            return fraSearchOption.Create(container, control.id, pixels, caption);
        case id::kFrame1:
            return Frame1.Create(container, control.id, pixels, caption);
        case id::kFrame2:
            return Frame2.Create(container, control.id, pixels, caption);
        case id::kOptInitialDir0:
        case id::kOptInitialDir1:
            return optInitialDir.Create(container, control.id, pixels, caption);
        case id::kOptSearch0:
        case id::kOptSearch1:
        case id::kOptSearch2:
            return optSearch.Create(container, control.id, pixels, caption);
        case id::kChkABSPath:
            return chkABSPath.Create(container, control.id, pixels, caption);
        case id::kCommand1:
            return Command1.Create(container, control.id, pixels, caption);
        case id::kCmdSelectAll:
            return cmdSelectAll.Create(container, control.id, pixels, caption);
        case id::kCmdReleaseAll:
            return cmdReleaseAll.Create(container, control.id, pixels, caption);
        case id::kCmdExec32:
            return cmdExec32.Create(container, control.id, pixels, caption);
        case id::kCmdExec16:
            return cmdExec16.Create(container, control.id, pixels, caption);
        case id::kCmdStop:
            return cmdStop.Create(container, control.id, pixels, caption);
        case id::kCmdEnd:
            return cmdEnd.Create(container, control.id, pixels, caption);
        case id::kLblDir1:
            return lblDir1.Create(container, control.id, pixels, caption);
        case id::kLabel2:
            return Label2.Create(container, control.id, pixels, caption);
        case id::kLblDrive1:
            return lblDrive1.Create(container, control.id, pixels, caption);
        case id::kStatusBar:
            return StatusBar.Create(container, control.id, pixels);
        default:
            return false;
    }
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

void MainWindow::OnCommand(HWND source, UINT notifyCode) {
    // Each control tells whether the notification was its own; the first that
    // claims it ends the search.
    Dir1.OnCommand(source, notifyCode) || Drive1.OnCommand(source, notifyCode) ||
        optInitialDir.OnCommand(source, notifyCode) || optSearch.OnCommand(source, notifyCode) ||
        chkABSPath.OnCommand(source, notifyCode) || Command1.OnCommand(source, notifyCode) ||
        cmdSelectAll.OnCommand(source, notifyCode) || cmdReleaseAll.OnCommand(source, notifyCode) ||
        cmdExec32.OnCommand(source, notifyCode) || cmdExec16.OnCommand(source, notifyCode) ||
        cmdStop.OnCommand(source, notifyCode) || cmdEnd.OnCommand(source, notifyCode);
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
            if (lParam) OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_DRAWITEM:
            if (Dir1.OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_MEASUREITEM:
            if (Dir1.OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_NEXTDLGCTL:
            MoveFocus(wParam, lParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(gothic9_.font());
        case WM_CLOSE:
            Unload();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace lumbrel

#include "support/hidden_parent.h"

namespace lumbrel::test {

namespace {
constexpr wchar_t kClassName[] = L"LumbrelTestParent";

ATOM RegisterParentClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    return RegisterClassExW(&wc);
}
}  // namespace

HiddenParent::HiddenParent() {
    static const ATOM atom = RegisterParentClass();
    (void)atom;
    hwnd_ = CreateWindowExW(0, kClassName, L"test parent", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
}

HiddenParent::~HiddenParent() {
    if (hwnd_) DestroyWindow(hwnd_);
}

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace lumbrel::test

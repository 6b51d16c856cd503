#include "toolkit/taskbar.h"

#include <shobjidl.h>

namespace lumbrel {

// The COM objects, released in the order they were taken.
struct SystemTaskbar::List {
    bool comStarted = false;
    ITaskbarList3* list = nullptr;
    ~List() {
        if (list) list->Release();
        if (comStarted) CoUninitialize();
    }
};

SystemTaskbar::SystemTaskbar() = default;
SystemTaskbar::~SystemTaskbar() = default;

SystemTaskbar::List* SystemTaskbar::TaskbarList() {
    if (tried_) return list_ && list_->list ? list_.get() : nullptr;
    tried_ = true;
    list_ = std::make_unique<List>();
    // S_FALSE: COM was started on this thread already; it is still ours to end.
    list_->comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ITaskbarList3* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&list)))) {
        if (SUCCEEDED(list->HrInit())) {
            list_->list = list;
        } else {
            list->Release();
        }
    }
    return list_->list ? list_.get() : nullptr;
}

void SystemTaskbar::ShowProgress(HWND window, int done, int total, bool failed) {
    List* taskbar = TaskbarList();
    if (!taskbar || total <= 0) return;
    taskbar->list->SetProgressState(window, failed ? TBPF_ERROR : TBPF_NORMAL);
    taskbar->list->SetProgressValue(window, static_cast<ULONGLONG>(done), static_cast<ULONGLONG>(total));
}

void SystemTaskbar::ClearProgress(HWND window) {
    if (List* taskbar = TaskbarList()) taskbar->list->SetProgressState(window, TBPF_NOPROGRESS);
}

void SystemTaskbar::FlashUntilActive(HWND window) {
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    FlashWindowEx(&flash);
}

}  // namespace lumbrel

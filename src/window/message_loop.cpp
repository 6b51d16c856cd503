#include "window/message_loop.h"

#include "toolkit/real_services.h"

namespace lumbrel {

int RunMessageLoop(HWND dialogWindow) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchOne(message, dialogWindow);
    return static_cast<int>(message.wParam);
}

}  // namespace lumbrel

// Where a row of the layout meets the control object it makes: whatever the
// kind of control, the row's container, place and caption make its window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace lumbrel {

struct ControlSlot {
    int id;  // control_id::k..., the row's id
    std::function<bool(HWND container, const RECT& pixels, const std::wstring& caption)> create;
};

// A slot that makes the control with that ID; controls without a caption
// (the lists, the status bar) get none.
template <typename Control>
ControlSlot Slot(int id, Control& control) {
    return {id, [id, &control](HWND container, const RECT& pixels, const std::wstring& caption) {
                if constexpr (requires { control.Create(container, id, pixels, caption); }) {
                    return control.Create(container, id, pixels, caption);
                } else {
                    return control.Create(container, id, pixels);
                }
            }};
}

}  // namespace lumbrel

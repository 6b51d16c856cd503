// An option-button array such as optSearch(0..2): at most one button is on.
// Selecting one, by the program or by the user's click, turns the others off
// and raises onClick with its index, nested inside the call that selected it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/window.h"

namespace lumbrel {

class OptionGroup {
public:
    // Creates the next button of the array; its index is the number made before it.
    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

    int Count() const noexcept { return static_cast<int>(buttons_.size()); }
    const Window& Button(int index) const { return buttons_.at(static_cast<size_t>(index)); }

    // Turns button index on and the others off, then raises onClick(index).
    void SetValue(int index);
    // The index of the button that is on, or -1 when none is.
    int Value() const noexcept;
    bool IsSelected(int index) const noexcept;

    // True when the notification came from one of the buttons (a click selects it).
    bool OnCommand(HWND source, UINT notifyCode);

    std::function<void(int index)> onClick;

private:
    std::vector<Window> buttons_;
};

}  // namespace lumbrel

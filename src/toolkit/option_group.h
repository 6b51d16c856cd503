// An option-button array such as optSearch(0..2): at most one button is on.
// Selecting one, by the program or by the user's click, turns the others off
// and raises onClick with its index, nested inside the call that selected it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/control.h"

namespace lumbrel {

class OptionGroup {
public:
    OptionGroup() = default;
    OptionGroup(const OptionGroup&) = delete;
    OptionGroup& operator=(const OptionGroup&) = delete;

    // Creates the next button of the array; its index is the number made before it.
    bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption);

    int Count() const noexcept { return static_cast<int>(buttons_.size()); }
    const Window& Button(int index) const { return buttons_.at(static_cast<size_t>(index))->view(); }

    // Turns button index on and the others off, then raises onClick(index).
    void SetValue(int index);
    // The index of the button that is on, or -1 when none is.
    int Value() const noexcept;
    bool IsSelected(int index) const noexcept;

    // True when the notification came from one of the buttons (a click selects it).
    bool OnCommand(HWND source, UINT notifyCode);

    std::function<void(int index)> onClick;

private:
    // Each button is a control of its own that hands its clicks to the array.
    class OptionButton final : public Control {
    public:
        explicit OptionButton(OptionGroup& group) noexcept : group_(group) {}
        bool Create(HWND parent, int controlId, const RECT& pixels, const std::wstring& caption, DWORD style);
        bool OnCommand(HWND source, UINT notifyCode) override { return group_.OnCommand(source, notifyCode); }

    private:
        OptionGroup& group_;
    };

    std::vector<std::unique_ptr<OptionButton>> buttons_;
};

}  // namespace lumbrel

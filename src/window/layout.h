// The layout of frmLumbrel as one table: every control with its kind, container,
// caption, place and size in twips, font and place in the focus order. The
// window creates the controls by walking the table in its order, which is the
// focus order: a frame comes right before the controls inside it.
#pragma once

#include <windows.h>

#include <span>

#include "toolkit/services.h"

namespace lumbrel {

enum class ControlKind {
    Label,
    DirectoryList,
    DriveList,
    ListBox,
    Frame,
    OptionButton,
    CommandButton,
    CheckBox,
    StatusBar
};

enum class ControlFont {
    Window,      // "ＭＳ ゴシック" 9 pt, the window's own font
    PGothic9,    // "ＭＳ Ｐゴシック" 9 pt
    PGothic7_8,  // "ＭＳ Ｐゴシック" 7.8 pt
};

struct ControlLayout {
    const wchar_t* name;
    ControlKind kind;
    int id;         // control_id::k...
    int container;  // the id of the frame that holds it; 0 for the window itself
    const wchar_t* caption;
    int left, top, width, height;  // twips, from the container's top-left corner
    ControlFont font;
    int tabIndex;  // the position in the focus numbering; labels, frames and the bar take no focus
};

// The client area of the window, in twips.
inline constexpr int kClientWidthTwips = 8196;
inline constexpr int kClientHeightTwips = 7104;

std::span<const ControlLayout> MainWindowLayout();

// The control's rectangle in pixels, relative to its container. The edges are
// converted each on its own, so controls that touch in twips touch in pixels.
// On the screen, at its exact pixels per inch.
RECT TwipsToPixels(const ControlLayout& control, const ScreenMeasures& screen) noexcept;
// At whole twips per pixel (15 is 96 DPI, 12 is 120 DPI), where both give the same.
RECT TwipsToPixels(const ControlLayout& control, long twipsPerPixelX, long twipsPerPixelY) noexcept;
long TwipsToPixels(long twips, long twipsPerPixel) noexcept;

}  // namespace lumbrel

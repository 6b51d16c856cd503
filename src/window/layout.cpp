#include "window/layout.h"

#include "window/control_ids.h"

namespace lumbrel {

namespace {

using enum ControlKind;
using enum ControlFont;
namespace id = control_id;

// Creation order: Dir1, lstMenu, Drive1, then each frame followed by what it
// holds, in the order of the focus numbering, then the labels and the bar,
// which take no focus. A label's access key thus leads, wrapping round, to Dir1.
constexpr ControlLayout kLayout[] = {
    {L"Dir1", DirectoryList, id::kDir1, 0, L"", 216, 432, 2424, 3696, Window, 0},
    {L"lstMenu", ListBox, id::kLstMenu, 0, L"", 2808, 432, 5160, 3828, Window, 1},
    {L"Drive1", DriveList, id::kDrive1, 0, L"", 216, 4536, 2460, 276, Window, 2},
    {L"Frame3", Frame, id::kFrame3, 0, L"起動時のﾃﾞﾌｫﾙﾄ･ﾊﾟｽ", 216, 5076, 2424, 1524, PGothic9, 23},
    {L"optInitialDir(0)", OptionButton, id::kOptInitialDir0, id::kFrame3, L"Lumbrel.EXEのﾊﾟｽ", 252, 324, 1704,
     192, PGothic9, 3},
    {L"optInitialDir(1)", OptionButton, id::kOptInitialDir1, id::kFrame3, L"INIﾌｧｲﾙに登録したﾊﾟｽ", 252, 612,
     2028, 192, PGothic9, 4},
    {L"Command1", CommandButton, id::kCommand1, id::kFrame3, L"ｶﾚﾝﾄﾊﾟｽを起動時のﾊﾟｽにｾｯﾄ", 180, 1008, 2100,
     336, PGothic7_8, 5},
    {L"fraSearchOption", Frame, id::kFraSearchOption, 0, L"VBPﾌｧｲﾙの検索対象ﾃﾞｨﾚｸﾄﾘ", 2844, 4464, 3252, 1092,
     PGothic9, 20},
    {L"optSearch(0)", OptionButton, id::kOptSearch0, id::kFraSearchOption, L"ｶﾚﾝﾄ + 全ｻﾌﾞﾃﾞｨﾚｸﾄﾘ", 252, 288,
     2280, 192, PGothic9, 6},
    {L"optSearch(1)", OptionButton, id::kOptSearch1, id::kFraSearchOption, L"ｶﾚﾝﾄ + 直下のｻﾌﾞﾃﾞｨﾚｸﾄﾘ", 252,
     540, 2280, 192, PGothic9, 7},
    {L"optSearch(2)", OptionButton, id::kOptSearch2, id::kFraSearchOption, L"ｶﾚﾝﾄのみ", 252, 792, 1488, 192,
     PGothic9, 8},
    {L"Frame1", Frame, id::kFrame1, 0, L"ﾌｧｲﾙ名ﾎﾞｯｸｽ", 2844, 5760, 3252, 840, PGothic9, 21},
    {L"chkABSPath", CheckBox, id::kChkABSPath, id::kFrame1, L"絶対ﾊﾟｽ表示", 180, 360, 1236, 240, PGothic9, 9},
    {L"cmdSelectAll", CommandButton, id::kCmdSelectAll, id::kFrame1, L"全選択", 1620, 324, 660, 336, PGothic9,
     10},
    {L"cmdReleaseAll", CommandButton, id::kCmdReleaseAll, id::kFrame1, L"全解除", 2376, 324, 660, 336,
     PGothic9, 11},
    {L"Frame2", Frame, id::kFrame2, 0, L"処理", 6300, 4464, 1668, 2136, PGothic9, 22},
    {L"cmdExec32", CommandButton, id::kCmdExec32, id::kFrame2, L"ｺﾝﾊﾟｲﾙ(32ﾋﾞｯﾄ)", 180, 288, 1344, 336,
     PGothic9, 12},
    {L"cmdExec16", CommandButton, id::kCmdExec16, id::kFrame2, L"ｺﾝﾊﾟｲﾙ(16ﾋﾞｯﾄ)", 180, 684, 1344, 336,
     PGothic9, 13},
    {L"cmdStop", CommandButton, id::kCmdStop, id::kFrame2, L"ｺﾝﾊﾟｲﾙ停止", 180, 1080, 1344, 336, PGothic9, 14},
    {L"cmdEnd", CommandButton, id::kCmdEnd, id::kFrame2, L"終了", 180, 1620, 1344, 336, PGothic9, 15},
    {L"lblDir1", Label, id::kLblDir1, 0, L"ﾃﾞｨﾚｸﾄﾘ(&D):", 288, 216, 1416, 192, PGothic9, 16},
    {L"Label2", Label, id::kLabel2, 0, L"ﾌｧｲﾙ名(&F):", 2880, 216, 1416, 192, PGothic9, 17},
    {L"lblDrive1", Label, id::kLblDrive1, 0, L"ﾄﾞﾗｲﾌﾞ(&V):", 288, 4320, 1416, 192, PGothic9, 18},
    {L"StatusBar", StatusBar, id::kStatusBar, 0, L"", 0, 6816, 8196, 288, PGothic9, 19},
};

}  // namespace

std::span<const ControlLayout> MainWindowLayout() {
    return kLayout;
}

long TwipsToPixels(long twips, long twipsPerPixel) noexcept {
    if (twipsPerPixel <= 0) return twips;
    // Nearest pixel; every place of the layout is non-negative.
    return (twips + twipsPerPixel / 2) / twipsPerPixel;
}

RECT TwipsToPixels(const ControlLayout& control, const ScreenMeasures& screen) noexcept {
    const int x = screen.DpiX();
    const int y = screen.DpiY();
    return RECT{TwipsToPixelsAt(control.left, x), TwipsToPixelsAt(control.top, y),
                TwipsToPixelsAt(control.left + control.width, x),
                TwipsToPixelsAt(control.top + control.height, y)};
}

RECT TwipsToPixels(const ControlLayout& control, long twipsPerPixelX, long twipsPerPixelY) noexcept {
    return RECT{TwipsToPixels(control.left, twipsPerPixelX), TwipsToPixels(control.top, twipsPerPixelY),
                TwipsToPixels(control.left + control.width, twipsPerPixelX),
                TwipsToPixels(control.top + control.height, twipsPerPixelY)};
}

}  // namespace lumbrel

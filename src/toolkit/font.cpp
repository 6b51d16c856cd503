/*
 * Converts a point size to pixels and creates a Shift-JIS font of that height.
 */
#include "toolkit/font.h"

#include <cmath>

namespace lumbrel {

int FontPixelHeight(double points, int pixelsPerInch) noexcept {
    // A point is 1/72 inch: 9 points at 96 pixels per inch give 12 pixels.
    return static_cast<int>(std::lround(points * pixelsPerInch / 72.0));
}

FontHandle CreateJapaneseFont(const std::wstring& face, double points, int pixelsPerInch) {
    LOGFONTW font{};
    font.lfHeight = -FontPixelHeight(points, pixelsPerInch);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // Longer names are cut to 31 characters; the zeroed structure supplies the terminator.
    face.copy(font.lfFaceName, LF_FACESIZE - 1);
    return FontHandle(CreateFontIndirectW(&font));
}

}  // namespace lumbrel

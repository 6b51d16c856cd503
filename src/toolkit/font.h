// The fonts of the main window: Japanese faces at a size in points, created for
// the screen's resolution so a point is the same size as the layout's twips.
#pragma once

#include <string>

#include "toolkit/handles.h"

namespace lumbrel {

inline constexpr wchar_t kGothicFace[] = L"ＭＳ ゴシック";     // fixed pitch
inline constexpr wchar_t kPGothicFace[] = L"ＭＳ Ｐゴシック";  // proportional

// The character height in pixels (as LOGFONT's negative lfHeight asks for it)
// of a font of that many points on a screen of that many pixels per inch.
int FontPixelHeight(double points, int pixelsPerInch) noexcept;

// A Shift-JIS font of normal weight and no style. Where the face is missing,
// the system's font mapper picks the nearest face of the same character set.
FontHandle CreateJapaneseFont(const std::wstring& face, double points, int pixelsPerInch);

}  // namespace lumbrel

#include "toolkit/status_line.h"

namespace lumbrel {

void StatusLine::SetStatusText(const std::wstring& text, std::optional<std::uint32_t> intervalMs) {
    if (intervalMs) {
        // The unsigned difference stays right when the tick count passes 2^31
        // (about 24.8 days) and when it wraps to 0 (about 49.7 days).
        const std::uint32_t elapsed = services_.TickCount() - LastStatusTick;
        if (elapsed <= *intervalMs) return;
        LastStatusTick = services_.TickCount();
    }
    bar_.SetPanelText(kStatusPanelKey, text);
    bar_.RepaintNow();
}

}  // namespace lumbrel

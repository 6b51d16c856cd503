// The status line: the one place where the program tells the user what it is
// doing while it searches and builds. Writes the status bar's "Status" panel
// and paints it at once, since the callers keep the thread busy in long loops.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/services.h"
#include "toolkit/status_bar.h"

namespace lumbrel {

class StatusLine {
public:
    StatusLine(StatusBar& bar, Services& services) noexcept : bar_(bar), services_(services) {}

    // With an interval the text is written only when more than that many
    // milliseconds have passed since the last throttled write; without one it
    // is always written and LastStatusTick stays as it is.
    void SetStatusText(const std::wstring& text, std::optional<std::uint32_t> intervalMs = std::nullopt);

    // The tick count of the last throttled write; 0 at start.
    std::uint32_t LastStatusTick = 0;

private:
    StatusBar& bar_;
    Services& services_;
};

}  // namespace lumbrel

#include "batch/dialog_watch.h"

#include <algorithm>
#include <utility>

namespace lumbrel {

DialogWatch::DialogWatch(bool on, size_t projects) : on_(on), seen_(projects) {}

std::vector<BuildOnBox> DialogWatch::Look(std::uint32_t now, const std::vector<WatchedBuild>& running,
                                          const WindowsOf& windowsOf) {
    const bool anyIdle =
        std::any_of(running.begin(), running.end(), [](const WatchedBuild& build) { return build.idle; });
    if (!on_ || !anyIdle) return {};
    if (lastLook_ && now - *lastLook_ < kDialogLookMs) return {};
    lastLook_ = now;
    // A build that used processor time since the last look is at work,
    // whatever shows; the windows are walked only for the others, once for all.
    std::vector<std::pair<size_t, std::vector<std::uint32_t>>> quiet;
    std::vector<std::uint32_t> processIds;
    for (const WatchedBuild& build : running) {
        if (!build.idle || build.project >= seen_.size()) continue;
        Seen& seen = seen_[build.project];
        const std::optional<std::uint64_t> time = build.processorTime();
        const bool unchanged = seen.looked && time == seen.processorTime;
        seen.looked = true;
        seen.processorTime = time;
        if (!unchanged) {
            seen.dialogSince.reset();
            continue;
        }
        std::vector<std::uint32_t> own = build.processIds();
        processIds.insert(processIds.end(), own.begin(), own.end());
        quiet.emplace_back(build.project, std::move(own));
    }
    if (quiet.empty()) return {};
    const std::vector<ProcessWindow> windows = windowsOf(processIds);
    std::vector<BuildOnBox> toEnd;
    for (const auto& [project, own] : quiet) {
        Seen& seen = seen_[project];
        std::vector<ProcessWindow> boxes;
        for (const ProcessWindow& window : windows) {
            if (window.className == kDialogClassName &&
                std::find(own.begin(), own.end(), window.processId) != own.end())
                boxes.push_back(window);
        }
        if (boxes.empty()) {
            seen.dialogSince.reset();
        } else if (!seen.dialogSince) {
            seen.dialogSince = now;
        } else if (now - *seen.dialogSince >= kDialogStayMs) {
            toEnd.push_back({project, std::move(boxes)});
        }
    }
    return toEnd;
}

std::optional<std::uint32_t> DialogWatch::MsToNextLook(std::uint32_t now, bool anyIdle) const {
    if (!on_ || !anyIdle) return std::nullopt;
    const std::uint32_t since = lastLook_ ? now - *lastLook_ : kDialogLookMs;
    return since >= kDialogLookMs ? 0 : kDialogLookMs - since;
}

}  // namespace lumbrel

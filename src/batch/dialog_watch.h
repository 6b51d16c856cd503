// Which running builds stand on a box, waiting for a person: a builder whose
// build has used no processor time since the last look and that shows a dialog
// box (#32770) which has stayed for kDialogStayMs. The engine asks it between
// two waits and ends what it names; it starts and ends nothing itself, and it
// sees the builds and their windows only through what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "toolkit/services.h"

namespace lumbrel {

// How often a builder that has been idle is looked at for a box, when that
// rule is on: the look is a walk over the system's windows.
inline constexpr std::uint32_t kDialogLookMs = 500;
// How long a box must have stayed, with the build using no processor time,
// before the builder counts as waiting for a person.
inline constexpr std::uint32_t kDialogStayMs = 2000;

// A running build as a look sees it.
struct WatchedBuild {
    size_t project = 0;
    // Once a builder has been idle it may stand on a box; one at work, or starting, does not.
    bool idle = false;
    // What it tells of itself, asked only when the look needs it.
    std::function<std::optional<std::uint64_t>()> processorTime;
    std::function<std::vector<std::uint32_t>()> processIds;
};

// A build to end: it has stood on these boxes long enough.
struct BuildOnBox {
    size_t project = 0;
    std::vector<ProcessWindow> boxes;
};

class DialogWatch {
public:
    using WindowsOf = std::function<std::vector<ProcessWindow>(const std::vector<std::uint32_t>&)>;

    // Off: it never looks and names nothing. projects: how many the batch has.
    DialogWatch(bool on, size_t projects);

    // At now (the services' clock): the builds that have stood on a box long
    // enough, each with its boxes. Looks at most once every kDialogLookMs, and
    // walks the windows only for the idle builds that used no processor time
    // since the last look, once for all of them.
    std::vector<BuildOnBox> Look(std::uint32_t now, const std::vector<WatchedBuild>& running,
                                 const WindowsOf& windowsOf);

    // How long the engine may sleep at now before the next look is due;
    // nothing when no look is to come (off, or no build has been idle).
    std::optional<std::uint32_t> MsToNextLook(std::uint32_t now, bool anyIdle) const;

private:
    struct Seen {
        // The build's processor time at the last look, and whether it had one.
        std::optional<std::uint64_t> processorTime;
        bool looked = false;
        // Since when a box has been seen, the build using no processor time meanwhile.
        std::optional<std::uint32_t> dialogSince;
    };
    bool on_;
    // Per project: each runs once in a batch, so its place is never reused.
    std::vector<Seen> seen_;
    // When the running builds were last looked at for a box.
    std::optional<std::uint32_t> lastLook_;
};

}  // namespace lumbrel

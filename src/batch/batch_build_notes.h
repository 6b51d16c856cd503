// The build-state notes of one batch, kept off the engine's path: taken as
// builds end, written at most once a second and at the batch's end, so a run
// of instant builds writes the file a few times, not once a build, and a
// killed batch loses at most its last second of notes. A lock that is not
// taken within its wait is given up for the rest of the batch: the wait is
// paid once, not after every build, and the batch says so once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plan/build_state.h"
#include "toolkit/services.h"

namespace lumbrel {

// The least time between two writes of the file.
inline constexpr std::uint32_t kBuildNotesIntervalMs = 1000;

// "ﾋﾞﾙﾄﾞ状態ﾌｧｲﾙのﾛｯｸを取れないため、このﾊﾞｯﾁのﾋﾞﾙﾄﾞは記録しません: PATH.lock":
// the line the batch's record and LumbrelBatch's standard error get, once.
std::wstring BuildNotesGivenUpText(const std::wstring& statePath);

class BatchBuildNotes {
public:
    BatchBuildNotes(std::wstring statePath, Services& services);

    // Kept for the next write; nothing once the notes were given up.
    void Note(const std::wstring& projectPath, const BuildNote& note);
    // Writes what is kept when the last write was a second ago or more.
    void WriteIfDue();
    // Writes what is kept, whenever the last write was: the batch's end.
    void Finish();
    // How long until what is kept is due; nothing when nothing waits.
    std::optional<std::uint32_t> MsUntilDue();
    // True once, right after the write that gave the notes up.
    bool TakeGivenUp() noexcept;

private:
    void WriteNow();

    BuildStateWriter writer_;
    Services& services_;
    std::optional<std::uint32_t> lastWrite_;
    bool givenUp_ = false;
    bool toTell_ = false;
};

}  // namespace lumbrel

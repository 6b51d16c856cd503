#include "batch/batch_build_notes.h"

#include <utility>

namespace lumbrel {

std::wstring BuildNotesGivenUpText(const std::wstring& statePath) {
    return L"ﾋﾞﾙﾄﾞ状態ﾌｧｲﾙのﾛｯｸを取れないため、このﾊﾞｯﾁのﾋﾞﾙﾄﾞは記録しません: " + statePath + L".lock";
}

BatchBuildNotes::BatchBuildNotes(std::wstring statePath, Services& services)
    : writer_(std::move(statePath), &services), services_(services) {}

void BatchBuildNotes::Note(const std::wstring& projectPath, const BuildNote& note) {
    if (!givenUp_) writer_.Add(projectPath, note);
}

std::optional<std::uint32_t> BatchBuildNotes::MsUntilDue() {
    if (givenUp_ || !writer_.HasPending()) return std::nullopt;
    if (!lastWrite_) return 0u;
    const std::uint32_t since = services_.TickCount() - *lastWrite_;
    return since >= kBuildNotesIntervalMs ? 0u : kBuildNotesIntervalMs - since;
}

void BatchBuildNotes::WriteIfDue() {
    if (const std::optional<std::uint32_t> due = MsUntilDue(); due && *due == 0) WriteNow();
}

void BatchBuildNotes::Finish() {
    if (!givenUp_ && writer_.HasPending()) WriteNow();
}

void BatchBuildNotes::WriteNow() {
    // A write that could not be done now (the file held open) counts as one:
    // it is tried again a second later, not at every pass of the batch.
    const BuildStateWrite written = writer_.Write();
    lastWrite_ = services_.TickCount();
    if (written == BuildStateWrite::LockNotTaken) givenUp_ = toTell_ = true;
}

bool BatchBuildNotes::TakeGivenUp() noexcept {
    return std::exchange(toTell_, false);
}

}  // namespace lumbrel

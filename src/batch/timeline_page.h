// The picture beside a batch's record: one self-contained page (XHTML with
// an inline SVG, no script, nothing fetched) that any browser shows. One row
// per lane, one bar per build coloured by its outcome, the time axis in
// seconds, and the chain of builds that decided the batch's length drawn
// again in a frame of its own. Each bar's title gives the project's path,
// outcome and times, so the browser shows them on hover.
#pragma once

#include <optional>
#include <string>

#include "batch/batch_timeline.h"

namespace lumbrel {

// "batch-....html" beside "batch-....log".
std::wstring TimelinePagePath(const std::wstring& recordPath);

// The picture of the folder's latest batch: the page beside its newest
// record, or nothing when that record has none (a batch of an older version,
// or a page that could not be written). An older batch's picture is not
// shown as if it were the last one's.
std::optional<std::wstring> LatestTimelinePage(const std::wstring& folder);

// The page, UTF-8. title names the batch (the record's start line's time).
std::string TimelinePage(const BatchTimeline& timeline, const std::vector<BatchProject>& projects,
                         const std::wstring& title);

// Writes the page beside the record, whole or not at all; the system's error
// code, or 0. Nothing is written for a record that was never made.
DWORD WriteTimelinePage(const std::wstring& recordPath, const BatchTimeline& timeline,
                        const std::vector<BatchProject>& projects, const std::wstring& title);

}  // namespace lumbrel

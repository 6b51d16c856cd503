// LumbrelBatch.exe's /trace: the batch's timeline as a Chrome trace (the
// Trace Event Format's JSON object form), which Perfetto's UI and
// chrome://tracing open. Each build is a complete event in the row of its
// lane, each project decided without a builder an instant event.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_timeline.h"
#include "toolkit/late_write.h"
#include "toolkit/services.h"

namespace lumbrel {

// The trace, UTF-8. Names are the projects' paths below base.
std::string ChromeTrace(const BatchTimeline& timeline, const std::vector<BatchProject>& projects,
                        const std::wstring& base);

// The trace file during a run: written whole at the start, at most a second
// after any change (a build that starts or ends, a project decided), by a
// timer where nothing else comes, and at the end, each time by way of
// FILE.tmp, so a kill leaves a valid trace at most a second behind.
class TraceFile {
public:
    TraceFile(std::wstring path, const std::vector<BatchProject>& projects, std::wstring base,
              Services& services);

    // The timeline changed; it is read again at the write, so it must outlive this.
    void Changed(const BatchTimeline& timeline);
    // The system's error code of the last write, or 0.
    DWORD Finish(const BatchTimeline& timeline);

private:
    DWORD Write(const BatchTimeline& timeline);

    std::wstring path_;
    const std::vector<BatchProject>& projects_;
    std::wstring base_;
    const BatchTimeline* timeline_ = nullptr;
    LateWrite late_;
};

}  // namespace lumbrel

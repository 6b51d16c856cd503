// The part of a batch's listener that both programs share: every project's
// line in the batch's record, in the order things happen, and the batch's
// timeline. The window's and the console's listeners build on it and add what
// they show.
#pragma once

#include <vector>

#include "batch/batch_engine.h"
#include "batch/batch_record.h"
#include "batch/batch_timeline.h"
#include "batch/timeline_page.h"
#include "toolkit/file_bytes.h"
#include "toolkit/paths.h"

namespace lumbrel {

class RecordListener : public BatchListener {
public:
    // record may be null: no record.
    RecordListener(const std::vector<BatchProject>& projects, BatchRecord* record)
        : projects_(projects), record_(record), timeline_(projects) {}

    void OnHeld(size_t project, const StartHold& hold) override { timeline_.Held(project, hold); }
    void OnStarted(size_t project) override { timeline_.Started(project); }
    void OnEnded(size_t project, const ProjectEnd& end) override {
        timeline_.Ended(project, end);
        if (record_) record_->AddEnd(LocalNow(), PathOf(project), end);
    }

    void OnBuildNotesGivenUp(const std::wstring& text) override {
        if (record_) record_->AddNotice(LocalNow(), text);
    }

    const BatchTimeline& Timeline() const noexcept { return timeline_.Timeline(); }
    // What the page's summary says of the batch: before it runs.
    void DescribeBatch(TimelineSetup setup) { timeline_.Describe(std::move(setup)); }

    // The page is also written there (LumbrelBatch's /log FILE: FILE.html beside it).
    void AlsoWritePageTo(std::wstring path) { pageCopies_.push_back(std::move(path)); }

    // At the batch's end, after the record's last line: the timeline closed
    // and its picture written beside the record, named as the record is, and
    // to each copy's path. The page beside the record, or empty when there is
    // no record or the page could not be written.
    std::wstring FinishTimeline() {
        timeline_.Finish();
        if (!record_ || record_->Path().empty()) return {};
        const std::wstring& path = record_->Path();
        std::wstring name = FileNameOf(path);
        if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
        for (const std::wstring& copy : pageCopies_)
            ReplaceFileWith(copy, TimelinePage(timeline_.Timeline(), projects_, name));
        if (WriteTimelinePage(path, timeline_.Timeline(), projects_, name) != 0) return {};
        return TimelinePagePath(path);
    }

protected:
    const std::wstring& PathOf(size_t project) const { return projects_[project].fullPath; }
    const BatchProject& ProjectAt(size_t project) const { return projects_[project]; }

private:
    const std::vector<BatchProject>& projects_;
    BatchRecord* record_;
    TimelineRecorder timeline_;
    std::vector<std::wstring> pageCopies_;
};

}  // namespace lumbrel

// The part of a batch's listener that both programs share: every project's
// line in the batch's record, in the order things happen, and the batch's
// timeline. The window's and the console's listeners build on it and add what
// they show.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/batch_record.h"
#include "batch/batch_timeline.h"
#include "batch/timeline_page.h"
#include "toolkit/file_bytes.h"
#include "toolkit/paths.h"
#include "toolkit/late_write.h"

namespace lumbrel {

class RecordListener : public BatchListener {
public:
    // record may be null: no record.
    RecordListener(const std::vector<BatchProject>& projects, BatchRecord* record)
        : projects_(projects),
          record_(record),
          timeline_(projects),
          page_(nullptr, [this] { return WritePage().everyFile; }) {}

    void OnHeld(size_t project, const StartHold& hold) override { timeline_.Held(project, hold); }
    void OnStarted(size_t project) override {
        timeline_.Started(project);
        page_.Changed();
    }
    void OnEnded(size_t project, const ProjectEnd& end) override {
        timeline_.Ended(project, end);
        if (record_) record_->AddEnd(LocalNow(), PathOf(project), end);
        page_.Changed();
    }

    void OnBuildNotesGivenUp(const std::wstring& text) override {
        if (record_) record_->AddNotice(LocalNow(), text);
    }

    const BatchTimeline& Timeline() const noexcept { return timeline_.Timeline(); }
    // What the page's summary says of the batch, right before it runs; the
    // page's first version is written then, so a batch killed before any
    // project ended leaves one too. From then on the page is written again at
    // most a second after each change.
    void DescribeBatch(TimelineSetup setup) {
        timeline_.Describe(std::move(setup));
        page_.WriteNow();
    }

    // The page is also written there (LumbrelBatch's /log FILE: FILE.html beside it).
    void AlsoWritePageTo(std::wstring path) { pageCopies_.push_back(std::move(path)); }

    // At the batch's end, after the record's last line: the timeline closed
    // and its picture written beside the record, named as the record is, and
    // to each copy's path. The page beside the record, or empty when there is
    // no record or the page could not be written.
    std::wstring FinishTimeline() {
        timeline_.Finish();
        // No later write by the timer over the last one.
        page_.Stop();
        return WritePage().besideRecord ? TimelinePagePath(record_->Path()) : std::wstring();
    }

protected:
    const std::wstring& PathOf(size_t project) const { return projects_[project].fullPath; }
    const BatchProject& ProjectAt(size_t project) const { return projects_[project]; }

private:
    struct PageWritten {
        // False too when there is no record, so no page.
        bool besideRecord = false;
        // The page beside the record and every copy; true when there is no
        // record, since then there is nothing to write.
        bool everyFile = true;
    };
    // The page beside the record and each copy (while the batch runs, what
    // runs drawn as 実行中).
    PageWritten WritePage() {
        if (!record_ || record_->Path().empty()) return {};
        const std::wstring& path = record_->Path();
        std::wstring name = FileNameOf(path);
        if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
        // Built once for every file it goes to: at 350 projects the page is
        // most of what a rewrite costs.
        const std::string page = TimelinePage(timeline_.Timeline(), projects_, name);
        PageWritten written;
        for (const std::wstring& copy : pageCopies_) {
            if (ReplaceFileWith(copy, page) != 0) written.everyFile = false;
        }
        written.besideRecord = ReplaceFileWith(TimelinePagePath(path), page) == 0;
        written.everyFile = written.everyFile && written.besideRecord;
        return written;
    }

    const std::vector<BatchProject>& projects_;
    BatchRecord* record_;
    TimelineRecorder timeline_;
    std::vector<std::wstring> pageCopies_;
    LateWrite page_;
};

}  // namespace lumbrel

// The part of a batch's listener that both programs share: every project's
// line in the batch's record, in the order things happen. The window's and
// the console's listeners build on it and add what they show.
#pragma once

#include <vector>

#include "batch/batch_engine.h"
#include "batch/batch_record.h"

namespace lumbrel {

class RecordListener : public BatchListener {
public:
    // record may be null: no record.
    RecordListener(const std::vector<BatchProject>& projects, BatchRecord* record)
        : projects_(projects), record_(record) {}

    void OnStarted(size_t) override {}
    void OnEnded(size_t project, const ProjectBuild& build) override {
        if (record_) record_->AddProject(LocalNow(), PathOf(project), build);
    }
    void OnUpToDate(size_t project) override {
        if (record_) record_->AddUpToDate(PathOf(project));
    }
    void OnNotBuilt(size_t project, size_t dependency) override {
        if (record_) record_->AddNotBuilt(PathOf(project), PathOf(dependency));
    }
    void OnNotRun(size_t project) override {
        if (record_) record_->AddNotRun(PathOf(project));
    }
    void OnInterrupted(size_t project) override {
        if (record_) record_->AddInterrupted(LocalNow(), PathOf(project));
    }

protected:
    const std::wstring& PathOf(size_t project) const { return projects_[project].fullPath; }
    const BatchProject& ProjectAt(size_t project) const { return projects_[project]; }

private:
    const std::vector<BatchProject>& projects_;
    BatchRecord* record_;
};

}  // namespace lumbrel

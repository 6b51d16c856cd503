// /durations: the build times /pipeline plans with, read from the trace an
// earlier run wrote.
#include <gtest/gtest.h>

#include "batch/batch_timeline.h"
#include "console/trace_durations.h"
#include "console/trace_file.h"

namespace lumbrel {
namespace {

TEST(TraceDurations, EachBuildOfATraceWithItsLengthByItsPathBelowTheDirectory) {
    std::vector<BatchProject> projects(3);
    projects[0].fullPath = L"C:\\Tree\\Core\\Core.vbp";
    projects[1].fullPath = L"C:\\Tree\\業務\\\"Odd\" App.vbp";
    projects[2].fullPath = L"C:\\Tree\\Up\\Up.vbp";
    BatchTimeline timeline;
    timeline.lanes = 2;
    TimelineBuild core;
    core.project = 0;
    core.lane = 1;
    core.startUs = 1000;
    core.endUs = 2501000;
    core.ended = true;
    TimelineBuild app = core;
    app.project = 1;
    app.lane = 2;
    app.endUs = 61001000;
    timeline.builds = {core, app};
    TimelineMark upToDate;
    upToDate.project = 2;
    timeline.marks = {upToDate};

    TraceDurations durations;
    durations[DurationKey(L"Core\\Core.vbp")] = 99;   // an earlier trace's time, replaced
    durations[DurationKey(L"Other\\Other.vbp")] = 7;  // another job's, kept
    ReadTraceDurations(ChromeTrace(timeline, projects, L"C:\\Tree\\"), durations);
    EXPECT_EQ(durations, (TraceDurations{{DurationKey(L"core/core.vbp"), 2.5},
                                         {DurationKey(L"業務\\\"Odd\" App.vbp"), 61.0},
                                         {DurationKey(L"Other\\Other.vbp"), 7}}));
}

}  // namespace
}  // namespace lumbrel

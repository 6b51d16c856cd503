// The JUnit report of a LumbrelBatch run kept on disk as the run goes: written
// once before the first build, again after each project that ran a builder,
// and at the end, every time whole into a temporary file beside it that is
// then moved over it. A project that ended without a builder (up to date, a
// dependency that did not build, a builder that would not start) is written
// with the next write, at most a second later: written after each of 3,000
// such projects, the whole report over and over, the run took eight times as
// long. A run that is killed (a build agent's own time limit) leaves a valid
// report at most a second behind; a reader never sees half a file.
//
// Projects that have not ended are in it as skipped ("未実行"), as a stopped
// run reports them: the report always counts every project of the run, so a
// server's trend of test counts stays whole, and what did not end is never
// mistaken for built.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "batch/project_end.h"
#include "console/junit_report.h"
#include "console/text_output.h"
#include "toolkit/file_bytes.h"
#include "toolkit/services.h"

namespace lumbrel {


class JUnitReportFile {
public:
    // suite: name, timestamp and hostname; fullPaths: every project of the
    // run in order; base: the searched directory with its final backslash;
    // services: the clock. Writes the first version at once; what goes wrong
    // is said on errors.
    JUnitReportFile(std::wstring path, JUnitSuite suite, const std::vector<std::wstring>& fullPaths,
                    const std::wstring& base, Services& services, TextOutput& errors);
    ~JUnitReportFile();
    JUnitReportFile(const JUnitReportFile&) = delete;
    JUnitReportFile& operator=(const JUnitReportFile&) = delete;

    // After the project at index (of fullPaths) ended so; the run's
    // milliseconds so far. Rewrites the file when a builder ran to its end.
    void ProjectEnded(size_t index, const ProjectEnd& end, std::uint32_t elapsedMilliseconds);

    // The last write, at the end of the run; false when the report could not be
    // written, which it says on errors with the system's reason.
    bool Finish(std::uint32_t elapsedMilliseconds);

    // Writes what has not been written yet, once a second has passed since
    // the last write by the services' clock. A thread timer calls it while
    // the run waits for its builders (the wait lets the thread's messages
    // through), so a change is written at most a second late even when no
    // project ends after it.
    void WriteWhenDue();
    // The timer with this id has fired and is gone.
    void TimerEnded(UINT_PTR id);

private:
    // A change that may wait: written now when a second has passed since the
    // last write, else by the timer.
    void Changed(std::uint32_t elapsedMilliseconds);
    DWORD Write(std::uint32_t elapsedMilliseconds);
    void StopTimer();

    std::wstring path_;
    std::wstring base_;
    std::vector<std::wstring> fullPaths_;
    JUnitSuite suite_;
    Services& services_;
    TextOutput& errors_;
    bool failureSaid_ = false;
    std::uint32_t lastWriteTick_ = 0;
    // A change not written yet, and the run's milliseconds at it.
    bool unwritten_ = false;
    std::uint32_t unwrittenElapsed_ = 0;
    UINT_PTR timer_ = 0;
};

// The test case of a project: its path below base as the name, its folder as
// the class. A project directly in the directory gets the directory's own
// name with its dots made underscores: Jenkins splits a class name at its last
// dot into package and class, and "." or "App.Client" would come out empty or torn.
JUnitCase NotRunCase(const std::wstring& fullPath, const std::wstring& base);
// The case of a project as its row reports it: passed, skipped with its
// headline, or failed with its headline, its row's type and the builder's
// words (or the references that do not match).
JUnitCase EndedCase(const std::wstring& fullPath, const std::wstring& base, const ProjectEnd& end);

}  // namespace lumbrel

// The JUnit report of a LumbrelBatch run kept on disk as the run goes: written
// once before the first build and again after each project, every time whole
// into a temporary file beside it that is then moved over it. A run that is
// killed (a build agent's own time limit) leaves a valid report of what ended;
// a reader never sees half a file.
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

#include "batch/project_build.h"
#include "console/junit_report.h"
#include "console/text_output.h"
#include "toolkit/file_bytes.h"

namespace lumbrel {


class JUnitReportFile {
public:
    // suite: name, timestamp and hostname; fullPaths: every project of the
    // run in order; base: the searched directory with its final backslash.
    // Writes the first version at once; what goes wrong is said on errors.
    JUnitReportFile(std::wstring path, JUnitSuite suite, const std::vector<std::wstring>& fullPaths,
                    const std::wstring& base, const BuildOptions& options, TextOutput& errors);
    JUnitReportFile(const JUnitReportFile&) = delete;
    JUnitReportFile& operator=(const JUnitReportFile&) = delete;

    // After the project at index (of fullPaths) ended with build; the run's
    // milliseconds so far. Rewrites the file.
    void ProjectEnded(size_t index, const ProjectBuild& build, std::uint32_t elapsedMilliseconds);

    // After the project at index was left unbuilt for a reason other than a
    // stop (up to date, a dependency that did not build): skipped with that message.
    void ProjectSkipped(size_t index, const std::wstring& message, std::uint32_t elapsedMilliseconds);

    // The last write, at the end of the run; false when the report could not be
    // written, which it says on errors with the system's reason.
    bool Finish(std::uint32_t elapsedMilliseconds);

private:
    DWORD Write(std::uint32_t elapsedMilliseconds);

    std::wstring path_;
    std::wstring base_;
    std::vector<std::wstring> fullPaths_;
    JUnitSuite suite_;
    BuildOptions options_;
    TextOutput& errors_;
    bool failureSaid_ = false;
};

// The test case of a project: its path below base as the name, its folder as
// the class. A project directly in the directory gets the directory's own
// name with its dots made underscores: Jenkins splits a class name at its last
// dot into package and class, and "." or "App.Client" would come out empty or torn.
JUnitCase NotRunCase(const std::wstring& fullPath, const std::wstring& base);
JUnitCase EndedCase(const std::wstring& fullPath, const std::wstring& base, const ProjectBuild& build,
                    const BuildOptions& options);

// Why a project got no builder (a build that failed without an exit code):
// the builder that could not be started, with the system's reason
// (startError, from the build), or else what is wrong with the project's path.
std::wstring WhyNotStarted(const std::wstring& fullPath, std::uint32_t startError = 0);

}  // namespace lumbrel

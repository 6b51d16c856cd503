// A temporary tree holding copies of the stand-in builder and project files
// that tell it how to behave, with the logs where it records each call.
#pragma once

#include <string>
#include <vector>

#include "build_paths/build_paths.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"

namespace lumbrel::test {

class StandinWorkspace {
public:
    // Points the builder's logs (through the environment its children inherit) into the tree.
    StandinWorkspace();
    ~StandinWorkspace();
    StandinWorkspace(const StandinWorkspace&) = delete;
    StandinWorkspace& operator=(const StandinWorkspace&) = delete;

    const TempTree& tree() const noexcept { return tree_; }
    std::wstring Path(const std::wstring& relative) const { return tree_.Path(relative); }

    // Copies the builder to the relative path (e.g. L"VB\\VB32.EXE"); returns its full path.
    std::wstring InstallBuilder(const std::wstring& relative) const;
    // A project file whose lines tell the builder what to do; returns its full path.
    std::wstring MakeProject(const std::wstring& relative, unsigned exitCode = 0, unsigned runMs = 0,
                             bool neverIdle = false) const;

    // One entry per call of any builder copy: its command line.
    std::vector<std::wstring> CommandLines() const;
    // One entry per call: "flags=<dwFlags> show=<wShowWindow> priority=0x<class>".
    std::vector<std::string> Startups() const;

private:
    TempTree tree_;
};

// Ends every running copy of the builder at that path with that exit code, as
// if it had finished its build then, and waits until they are gone; returns how
// many it ended. Lets a test keep a builder running until it has seen what it
// waits for, instead of guessing how long that takes.
int EndRunningCopies(const std::wstring& builderPath, unsigned exitCode);

// Splits a log into its lines, without line ends.
std::vector<std::string> SplitLines(const std::string& bytes);
using lumbrel::FromUtf8;

}  // namespace lumbrel::test

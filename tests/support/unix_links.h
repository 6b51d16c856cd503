// Symbolic links and drive letters made from the Unix side of Wine, for the
// tests that need a link loop or a drive root. Under Wine a Win32 program can
// start a Unix program, and kernel32 tells the Unix path of a Windows path.
// On Windows these report that they are unavailable, and the tests skip.
#pragma once

#include <optional>
#include <string>

namespace lumbrel::test {

// The Unix path of a Windows path, without a trailing slash; none outside Wine.
std::optional<std::string> UnixPathOf(const std::wstring& windowsPath);

// Starts a Unix command line (program and arguments, no shell). Wine gives no
// usable handle to a Unix process, so callers wait for its effect instead.
bool StartUnix(const std::string& commandLine);

// Waits up to ten seconds until the Windows path exists (or no longer does).
bool AwaitPath(const std::wstring& windowsPath, bool exists);

// A Unix symbolic link at unixLink pointing to unixTarget (paths without
// spaces); true once windowsCheck, a path through the link, can be seen.
bool MakeUnixSymlink(const std::string& unixTarget, const std::string& unixLink,
                     const std::wstring& windowsCheck);

// Removes the Unix entry and waits until windowsCheck is gone.
bool RemoveUnixEntry(const std::string& unixPath, const std::wstring& windowsCheck);

}  // namespace lumbrel::test

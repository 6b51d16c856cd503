// Fixtures for tests that use the real INI files of the Windows directory:
// the files there are put back as they were, and the current directory too.
#pragma once

#include <string>

namespace lumbrel::test {

// A path in the Windows directory (GetWindowsDirectoryW).
std::wstring InWindowsDirectory(const std::wstring& name);

// Remembers a file's bytes (or that it was absent), removes it for the test,
// and puts back what was there when the test ends.
class PreservedFile {
public:
    explicit PreservedFile(std::wstring path);
    ~PreservedFile();
    PreservedFile(const PreservedFile&) = delete;
    PreservedFile& operator=(const PreservedFile&) = delete;

    const std::wstring& path() const noexcept { return path_; }

private:
    std::wstring path_;
    bool existed_ = false;
    std::string bytes_;
};

// Writes an INI file by hand and makes the private-profile functions drop
// any copy of it they keep, so the next read sees these bytes.
void WriteIniBytes(const std::wstring& path, const std::string& bytes);

// Changes the process's current directory for a scope.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::wstring& directory);
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    std::wstring previous_;
};

}  // namespace lumbrel::test

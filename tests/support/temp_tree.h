// A temporary directory tree for a test, removed with everything in it at the end.
#pragma once

#include <string>

namespace lumbrel::test {

class TempTree {
public:
    TempTree();  // a fresh, empty directory under the system's temporary folder
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root, ending with a backslash.
    const std::wstring& root() const noexcept { return root_; }
    std::wstring Path(const std::wstring& relative) const { return root_ + relative; }

    // Relative paths with backslashes; parents are made as needed.
    void MakeDir(const std::wstring& relative) const;
    void MakeFile(const std::wstring& relative, const std::string& content = {}) const;

private:
    std::wstring root_;
};

// Writes the bytes to the file, replacing it; makes missing parents.
void WriteBytes(const std::wstring& path, const std::string& bytes);
// The whole file as bytes; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Removes a directory with everything below it (links are removed, not followed).
void RemoveTree(const std::wstring& path);

}  // namespace lumbrel::test

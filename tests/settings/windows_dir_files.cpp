#include "settings/windows_dir_files.h"

#include <windows.h>

#include "support/temp_tree.h"
#include "toolkit/encoding.h"

namespace lumbrel::test {

namespace {

void ForgetCachedProfile(const std::wstring& path) {
    // All three NULL is the documented flush: the file is read afresh next time.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, ToAnsi(path).c_str());
}

}  // namespace

std::wstring InWindowsDirectory(const std::wstring& name) {
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    std::wstring directory(buffer, length);
    if (directory.empty() || directory.back() != L'\\') directory += L'\\';
    return directory + name;
}

PreservedFile::PreservedFile(std::wstring path) : path_(std::move(path)), existed_(FileExists(path_)) {
    if (existed_) bytes_ = ReadBytes(path_);
    SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path_.c_str());
    ForgetCachedProfile(path_);
}

PreservedFile::~PreservedFile() {
    SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (existed_) {
        WriteBytes(path_, bytes_);
    } else {
        DeleteFileW(path_.c_str());
    }
    ForgetCachedProfile(path_);
}

void WriteIniBytes(const std::wstring& path, const std::string& bytes) {
    WriteBytes(path, bytes);
    ForgetCachedProfile(path);
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::wstring& directory) {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    previous_.resize(size);
    previous_.resize(GetCurrentDirectoryW(size, previous_.data()));
    SetCurrentDirectoryW(directory.c_str());
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
    SetCurrentDirectoryW(previous_.c_str());
}

}  // namespace lumbrel::test

#include "support/temp_tree.h"

#include <windows.h>

#include <atomic>

#include "toolkit/file_bytes.h"
#include "toolkit/paths.h"

namespace lumbrel::test {

namespace {

void MakeParents(const std::wstring& path) {
    for (size_t i = 3; i < path.size(); ++i) {
        // Parents deeper than MAX_PATH too, for the trees that test long paths.
        if (path[i] == L'\\') CreateDirectoryW(LongPathForm(path.substr(0, i)).c_str(), nullptr);
    }
}

}  // namespace

TempTree::TempTree() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    static std::atomic<unsigned> counter{0};
    for (;;) {
        root_ = std::wstring(base) + L"lumbrel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++) + L"\\";
        if (CreateDirectoryW(root_.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            MakeParents(root_);
            if (CreateDirectoryW(root_.c_str(), nullptr)) break;
        }
    }
}

TempTree::~TempTree() {
    RemoveTree(root_);
}

void TempTree::MakeDir(const std::wstring& relative) const {
    std::wstring path = root_ + relative;
    if (path.back() != L'\\') path += L'\\';
    MakeParents(path);
}

void TempTree::MakeFile(const std::wstring& relative, const std::string& content) const {
    WriteBytes(root_ + relative, content);
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    MakeParents(path);
    HANDLE file = CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadBytes(const std::wstring& path) {
    return ReadWholeFile(path).value_or(std::string());
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveTree(const std::wstring& path) {
    std::wstring dir = path;
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(LongPathForm(dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            // Trees deeper than MAX_PATH are removed too.
            const std::wstring child = LongPathForm(dir + L"\\" + name);
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveTree(child);
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(child.c_str());
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(LongPathForm(dir).c_str());
}

}  // namespace lumbrel::test

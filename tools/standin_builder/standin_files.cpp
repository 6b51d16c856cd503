#include "standin_files.h"

#include <windows.h>

#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"
#include "toolkit/paths.h"

namespace standin {

namespace {

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(lumbrel::LongPathForm(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void MakeFolders(const std::wstring& path) {
    for (size_t at = lumbrel::RootLength(path); at < path.size(); ++at) {
        if (path[at] == L'\\') CreateDirectoryW(lumbrel::LongPathForm(path.substr(0, at)).c_str(), nullptr);
    }
}

std::wstring LogPath() {
    const DWORD size = GetEnvironmentVariableW(L"LUMBREL_STANDIN_LOG", nullptr, 0);
    if (size == 0) return lumbrel::FolderOf(ModulePath()) + L"standin.log";
    std::wstring log(size, L'\0');
    log.resize(GetEnvironmentVariableW(L"LUMBREL_STANDIN_LOG", log.data(), size));
    return log;
}

std::wstring BesideLog(const std::wstring& name) {
    return lumbrel::FolderOf(LogPath()) + name;
}

// Wine's append is a look at the end and a write there, which two processes
// can do at the same moment, so one line would overwrite the other: each
// append holds a lock on a byte far past any file's end for its look and its
// write.
void AppendLine(const std::wstring& path, const std::string& line) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED region{};
    region.OffsetHigh = 0x7FFFFFFF;
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &region) != FALSE;
    const std::string text = line + "\r\n";
    LARGE_INTEGER end{};
    DWORD written = 0;
    if (SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END))
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (locked) UnlockFileEx(file, 0, 1, 0, &region);
    CloseHandle(file);
}

void Register(const std::wstring& file, const std::wstring& key, const std::wstring& path) {
    AppendLine(file, lumbrel::ToUtf8(key + L"\t" + path));
}

std::optional<std::wstring> Registered(const std::wstring& file, const std::wstring& key) {
    const std::optional<std::string> bytes = lumbrel::ReadWholeFile(file);
    if (!bytes) return std::nullopt;
    const std::wstring text = lumbrel::FromUtf8(*bytes);
    std::optional<std::wstring> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        const size_t tab = line.find(L'\t');
        if (tab != std::wstring::npos && EqualsIgnoringCase(line.substr(0, tab), key) &&
            FileExists(line.substr(tab + 1)))
            found = line.substr(tab + 1);
    }
    return found;
}

}  // namespace standin

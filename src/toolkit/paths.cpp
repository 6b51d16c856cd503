#include "toolkit/paths.h"

#include <cwctype>

#include "toolkit/handles.h"

namespace lumbrel {

namespace {

wchar_t AsciiUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

}  // namespace

bool IsPathSeparator(wchar_t c) noexcept {
    return c == L'\\' || c == L'/';
}

bool HasDriveLetter(const std::wstring& path) noexcept {
    return path.size() >= 2 && path[1] == L':' && std::iswalpha(path[0]);
}

bool IsUncPath(const std::wstring& path) noexcept {
    return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

std::wstring WithTrailingBackslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

std::wstring TemporaryFolder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    folder.resize(length <= folder.size() ? length : 0);
    return folder;
}

std::wstring JoinPath(const std::wstring& directory, const std::wstring& name) {
    if (directory.empty()) return name;
    return IsPathSeparator(directory.back()) ? directory + name : directory + L'\\' + name;
}

std::size_t RootLength(const std::wstring& path) noexcept {
    if (HasDriveLetter(path)) return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
    if (IsUncPath(path)) {
        const std::size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos) return path.size();
        const std::size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    return 0;
}

std::wstring FullPathName(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // too small: length is the size needed, terminator included
    }
}

std::wstring LongPathForm(const std::wstring& path) {
    if (path.size() < MAX_PATH) return path;
    if (path.starts_with(L"\\\\?\\")) return path;
    if (IsUncPath(path)) return L"\\\\?\\UNC\\" + path.substr(2);
    if (HasDriveLetter(path) && RootLength(path) == 3) return L"\\\\?\\" + path;
    return path;
}

std::wstring PlainPathForm(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

std::wstring LongPathName(const std::wstring& path) {
    if (path.find(L'~') == std::wstring::npos) return path;
    const std::size_t root = RootLength(path);
    std::wstring head = path;
    while (head.size() > root && head.find(L'~', root) != std::wstring::npos) {
        const std::wstring asked = LongPathForm(head);
        std::wstring lengthened(MAX_PATH, L'\0');
        DWORD length = GetLongPathNameW(asked.c_str(), lengthened.data(), static_cast<DWORD>(lengthened.size()));
        if (length >= lengthened.size()) {  // too small: length is the size needed, terminator included
            lengthened.resize(length);
            length = GetLongPathNameW(asked.c_str(), lengthened.data(), static_cast<DWORD>(lengthened.size()));
        }
        if (length > 0 && length < lengthened.size()) {
            lengthened.resize(length);
            return PlainPathForm(lengthened) + path.substr(head.size());
        }
        // This part is missing: try the folder above it.
        const std::size_t cut = head.find_last_of(L"\\/");
        if (cut == std::wstring::npos || cut < root) break;
        head.resize(cut);
    }
    return path;
}

std::optional<FILETIME> FileWriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return data.ftLastWriteTime;
}

namespace {

bool IsReservedDeviceName(std::wstring name) {
    // The device is the part before the first dot, trailing spaces aside: "nul .txt" is NUL too.
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') name.pop_back();
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices) {
        if (name == device) return true;
    }
    // COM0-COM9 and LPT0-LPT9, the superscript digits included.
    if (name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT"))) {
        const wchar_t digit = name[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

}  // namespace

bool CanNameAPlainFile(const std::wstring& path) {
    if (path.find_first_of(L"*?<>\"") != std::wstring::npos) return false;
    if (path.starts_with(L"\\\\.\\") || path.starts_with(L"//./")) return false;
    size_t start = path.find_last_of(L"\\/");
    start = start == std::wstring::npos ? (HasDriveLetter(path) ? 2 : 0) : start + 1;
    const std::wstring name = path.substr(start);
    return !name.empty() && !IsReservedDeviceName(name);
}

std::optional<FileIdentity> IdentifyFile(const std::wstring& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFile open a directory too;
    // reading attributes only, the file is opened even while others hold it.
    FileHandle file(CreateFileW(LongPathForm(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.get(), &information)) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

std::wstring FolderOf(const std::wstring& path) {
    const auto last = path.find_last_of(L"\\/");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

std::wstring FileNameOf(const std::wstring& path) {
    const auto last = path.find_last_of(L"\\/");
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

bool IsRelativePath(const std::wstring& path) {
    return !path.empty() && !IsPathSeparator(path[0]) && !HasDriveLetter(path);
}

std::wstring ResolvePath(const std::wstring& folder, const std::wstring& path) {
    std::wstring joined;
    if (path.empty()) {
        joined = folder;
    } else if (IsPathSeparator(path[0]) && !IsUncPath(path)) {
        // "\dir\file": the root of the project's own drive.
        std::wstring root = folder.substr(0, RootLength(folder));
        while (!root.empty() && IsPathSeparator(root.back())) root.pop_back();
        joined = root + path;
    } else if (IsRelativePath(path)) {
        joined = JoinPath(folder, path);
    } else {
        joined = path;
    }
    const std::wstring full = FullPathName(joined);
    // The IDE writes what the registry holds, often the 8.3 form: in its long
    // form the path compares equal to the same file reached by its long name.
    return LongPathName(full.empty() ? joined : PlainPathForm(full));
}

std::wstring FoldCase(std::wstring_view text) {
    std::wstring folded(text);
    bool ascii = true;
    for (wchar_t& c : folded) {
        c = AsciiUpper(c);
        ascii = ascii && c < 0x80;
    }
    // The system's mapping is costly under Wine and needed only beyond ASCII:
    // a plan folds thousands of paths, nearly all of them ASCII.
    if (!ascii) {
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, folded.data(), static_cast<int>(folded.size()),
                     folded.data(), static_cast<int>(folded.size()));
    }
    return folded;
}

}  // namespace lumbrel

#include "plan/build_state.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "plan/project_file.h"
#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"
#include "toolkit/file_time.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

using Lines = std::map<std::wstring, std::pair<std::wstring, BuildNote>>;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// The first line says what the file is; a file without it is not ours, or from another version.
constexpr wchar_t kHeader[] = L"Lumbrel build-state 1";
// The lock is held only while the file is read and written: a program that
// has it gives it back within milliseconds, or a second for a huge file, so a
// wait this long means something is wrong there (a file of that name held
// open by something else), and the batch gives its notes up.
constexpr DWORD kLockWaitMs = 5000;
constexpr DWORD kLockRetryMs = 10;

struct Lock {
    FileHandle file;
    // Not taken within the wait, or never to be taken: something holds it, or
    // a folder has its name.
    bool busy = false;
};

// The lock file beside the state file, open for this program alone while it
// reads or writes; the system gives it back when a program is killed.
Lock TakeLock(const std::wstring& path, Services* services) {
    const std::wstring lock = LongPathForm(path + L".lock");
    const auto now = [services] { return services ? services->TickCount() : GetTickCount(); };
    const std::uint32_t started = now();
    for (;;) {
        FileHandle file(CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return {std::move(file), false};
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return {};
        // A folder of that name is there for good: no wait frees it.
        const DWORD attributes = GetFileAttributesW(lock.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {{}, true};
        if (now() - started >= kLockWaitMs) return {{}, true};
        Sleep(kLockRetryMs);
    }
}

std::optional<std::uint64_t> Number(std::wstring_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - L'0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Every line as we write it, or nothing at all: a file edited by hand, or
// garbled, is not trusted in part. Only a last line without its line end is
// left out, as what an append cut short by a kill leaves.
std::optional<BuildNotes> Parse(std::string_view bytes) {
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(3);
    const std::wstring text = FromUtf8(bytes);
    BuildNotes notes;
    bool header = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            if (!header) break;
            end = text.size();
        }
        std::wstring_view line = std::wstring_view(text).substr(start, end - start);
        start = end + 1;
        if (line.ends_with(L'\r')) line.remove_suffix(1);
        if (header) {
            if (line != kHeader) return std::nullopt;
            header = false;
            continue;
        }
        if (line.empty()) continue;
        std::optional<std::uint64_t> fields[3];
        for (auto& field : fields) {
            const size_t tab = line.find(L'\t');
            if (tab == std::wstring_view::npos) return std::nullopt;
            field = Number(line.substr(0, tab));
            if (!field) return std::nullopt;
            line.remove_prefix(tab + 1);
        }
        // A full path, with no control character, and no U+FFFD unless the bytes were not UTF-8.
        const std::wstring path(line);
        if (!HasDriveLetter(path) && !IsUncPath(path)) return std::nullopt;
        for (wchar_t c : line) {
            if (c < L' ' || c == L'\xFFFD') return std::nullopt;
        }
        const bool lastFailed = *fields[0] == 0 && *fields[1] == 0 && *fields[2] == 0;
        notes.Set(path, {*fields[0], *fields[1], *fields[2], lastFailed});
    }
    if (header) return std::nullopt;
    return notes;
}

struct FileNotes {
    BuildNotes notes;
    // There is a file, but it could not be read now: written over, it would
    // lose what it holds.
    bool unreadable = false;
};

FileNotes ReadFileNotes(const std::wstring& path) {
    FileNotes read;
    FileHandle file(CreateFileW(LongPathForm(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        read.unreadable = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        return read;
    }
    std::string bytes;
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
            read.unreadable = true;
            return read;
        }
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    // What is garbled holds no notes, and the next write puts a good file in its place.
    read.notes = Parse(bytes).value_or(BuildNotes{});
    return read;
}

std::wstring LineOf(const std::wstring& path, const BuildNote& note) {
    if (note.lastFailed) return L"0\t0\t0\t" + path + L"\r\n";
    return std::to_wstring(note.projectTime) + L"\t" + std::to_wstring(note.projectSize) + L"\t" +
           std::to_wstring(note.outputTime) + L"\t" + path + L"\r\n";
}

std::string Format(const Lines& lines) {
    std::wstring text = std::wstring(kHeader) + L"\r\n";
    for (const auto& [folded, entry] : lines) text += LineOf(entry.first, entry.second);
    return kByteOrderMark + ToUtf8(text);
}

}  // namespace

const BuildNote* BuildNotes::Find(const std::wstring& projectPath) const {
    const auto found = notes_.find(FoldCase(projectPath));
    return found == notes_.end() ? nullptr : &found->second.second;
}

void BuildNotes::Set(const std::wstring& projectPath, const BuildNote& note) {
    notes_[FoldCase(projectPath)] = {projectPath, note};
}

std::wstring BuildStatePath(const std::wstring& folder) {
    return JoinPath(folder, kBuildStateFileName);
}

BuildNotes ReadBuildState(const std::wstring& path) {
    // Under the lock, so that a writer never finds the file open here when it
    // moves the new one over it. Without the lock it is read all the same: the
    // move puts a whole file in place at once.
    const Lock lock = TakeLock(path, nullptr);
    return ReadFileNotes(path).notes;
}

std::optional<BuildNote> NoteNow(const std::wstring& projectPath, const std::wstring& outputPath) {
    WIN32_FILE_ATTRIBUTE_DATA project{}, output{};
    if (!GetFileAttributesExW(LongPathForm(projectPath).c_str(), GetFileExInfoStandard, &project) ||
        (project.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    if (outputPath.empty() ||
        !GetFileAttributesExW(LongPathForm(outputPath).c_str(), GetFileExInfoStandard, &output) ||
        (output.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    BuildNote note;
    note.projectTime = FileTimeTicks(project.ftLastWriteTime);
    note.projectSize = (static_cast<std::uint64_t>(project.nFileSizeHigh) << 32) | project.nFileSizeLow;
    note.outputTime = FileTimeTicks(output.ftLastWriteTime);
    return note;
}

BuildStateWriter::BuildStateWriter(std::wstring path, Services* services)
    : path_(std::move(path)), services_(services) {}

bool BuildStateWriter::Exists(const std::wstring& foldedPath, const std::wstring& projectPath) {
    if (existing_.contains(foldedPath)) return true;
    const DWORD attributes = GetFileAttributesW(LongPathForm(projectPath).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    existing_.insert(foldedPath);
    return true;
}

void BuildStateWriter::Add(const std::wstring& projectPath, const BuildNote& note) {
    pending_.Set(projectPath, note);
}

bool BuildStateWriter::Note(const std::wstring& projectPath, const BuildNote& note) {
    Add(projectPath, note);
    return Write() == BuildStateWrite::Written;
}

BuildStateWrite BuildStateWriter::Write() {
    if (pending_.Empty()) return BuildStateWrite::Written;
    CreateDirectoryW(LongPathForm(FolderOf(path_)).c_str(), nullptr);  // most often there already
    const Lock lock = TakeLock(path_, services_);
    if (!lock.file) return lock.busy ? BuildStateWrite::LockNotTaken : BuildStateWrite::Later;
    if (wroteWhole_ && Append()) {
        pending_ = BuildNotes{};
        return BuildStateWrite::Written;
    }
    return WriteWholeFile();
}

BuildStateWrite BuildStateWriter::WriteWholeFile() {
    // The file as the other programs left it, with only our own lines changed.
    FileNotes read = ReadFileNotes(path_);
    if (read.unreadable) return BuildStateWrite::Later;
    Lines lines = std::move(read.notes.notes_);
    for (const auto& [folded, entry] : pending_.notes_) lines[folded] = entry;
    std::erase_if(lines, [&](const auto& line) { return !Exists(line.first, line.second.first); });
    if (ReplaceFileWith(path_, Format(lines)) != 0) return BuildStateWrite::Later;
    pending_ = BuildNotes{};
    wroteWhole_ = true;
    return BuildStateWrite::Written;
}

bool BuildStateWriter::Append() {
    FileHandle file(CreateFileW(LongPathForm(path_).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file) return false;
    // Ours as we write it at its head, and a whole line at its end: lines
    // appended to anything else would be read as garbage, or joined to a cut one.
    const std::string head = kByteOrderMark + ToUtf8(kHeader) + "\r\n";
    std::string start(head.size(), '\0');
    DWORD got = 0;
    if (!ReadFile(file.get(), start.data(), static_cast<DWORD>(start.size()), &got, nullptr) || got != head.size() ||
        start != head)
        return false;
    LARGE_INTEGER back{};
    back.QuadPart = -2;
    char end[2] = {};
    if (!SetFilePointerEx(file.get(), back, nullptr, FILE_END) || !ReadFile(file.get(), end, 2, &got, nullptr) ||
        got != 2 || end[0] != '\r' || end[1] != '\n')
        return false;
    std::wstring text;
    for (const auto& [folded, entry] : pending_.notes_) text += LineOf(entry.first, entry.second);
    const std::string bytes = ToUtf8(text);
    DWORD done = 0;
    // One write: a kill cuts at most its last line short, which is not read.
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size();
}

}  // namespace lumbrel

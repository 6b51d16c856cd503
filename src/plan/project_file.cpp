#include "plan/project_file.h"

#include <windows.h>

#include "toolkit/encoding.h"
#include "toolkit/file_time.h"
#include "toolkit/handles.h"
#include "toolkit/later_windows.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

// Project files are written by the IDE in the system's code page, Shift-JIS on
// the machines Lumbrel is for. The text is made wide before anything looks for
// a backslash: the trail byte of 表 or ソ is 0x5C.
constexpr unsigned kProjectCodePage = 932;

std::wstring_view Trim(std::wstring_view text) {
    const auto first = text.find_first_not_of(L" \t\r");
    if (first == std::wstring_view::npos) return {};
    const auto last = text.find_last_not_of(L" \t\r");
    return text.substr(first, last - first + 1);
}

std::wstring Unquoted(std::wstring_view text) {
    text = Trim(text);
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
    return std::wstring(text);
}

bool SameKey(std::wstring_view key, std::wstring_view name) {
    // The toolkit's comparison: CompareStringOrdinal is Vista's, and XP has it not.
    return key.size() == name.size() && CompareOrdinalIgnoringCase(key, name) == CSTR_EQUAL;
}

bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view ending) {
    return text.size() >= ending.size() && SameKey(text.substr(text.size() - ending.size()), ending);
}

// "Name; file.bas" names the file after "; "; a value without it is the file itself.
std::wstring SourceFileOf(std::wstring_view value) {
    const auto separator = value.find(L';');
    if (separator != std::wstring_view::npos) value = value.substr(separator + 1);
    return Unquoted(value);
}

struct Companion {
    const wchar_t* source;
    const wchar_t* binary;
};
constexpr Companion kCompanions[] = {
    {L".frm", L".frx"}, {L".ctl", L".ctx"}, {L".pag", L".pgx"}, {L".dob", L".dox"}, {L".dsr", L".dsx"},
};

// The file's name without its folder and its last extension.
std::wstring BaseNameOf(const std::wstring& file) {
    const std::wstring name = FileNameOf(file);
    const auto dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

void AddSource(ProjectFile& project, const std::wstring& folder, std::wstring_view value, bool item) {
    const std::wstring file = SourceFileOf(value);
    if (file.empty()) return;
    if (item) project.itemNames.push_back(BaseNameOf(file));
    const std::wstring full = ResolvePath(folder, file);
    for (const Companion& companion : kCompanions) {
        if (EndsWithIgnoringCase(full, companion.source)) {
            project.companions.push_back(full.substr(0, full.size() - 4) + companion.binary);
        }
    }
    project.sources.push_back(full);
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// One part of "major.minor": one to four hexadecimal digits, as a WORD holds.
std::optional<unsigned> HexPart(std::wstring_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (wchar_t c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// "{8-4-4-4-12 hex}", braces included.
bool IsGuidText(std::wstring_view text) {
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t at = 1; at < 37; ++at) {
        const bool dash = at == 9 || at == 14 || at == 19 || at == 24;
        if (dash ? text[at] != L'-' : HexDigit(text[at]) < 0) return false;
    }
    return true;
}

// "{guid}#major.minor..." at the start of a *\G value (after the "*\G") or of an Object= value.
void ReadLibrary(ProjectReference& reference, std::wstring_view value) {
    const auto first = value.find(L'#');
    if (first == std::wstring_view::npos) return;
    const auto second = value.find(L'#', first + 1);
    const std::wstring_view guid = Trim(value.substr(0, first));
    const std::wstring_view version =
        Trim(value.substr(first + 1, second == std::wstring_view::npos ? value.npos : second - first - 1));
    const auto dot = version.find(L'.');
    if (!IsGuidText(guid) || dot == std::wstring_view::npos) return;
    const std::optional<unsigned> major = HexPart(version.substr(0, dot));
    const std::optional<unsigned> minor = HexPart(version.substr(dot + 1));
    if (!major || !minor) return;
    reference.library = TypeLibraryIdentity{FoldCase(guid), *major, *minor};
    reference.libraryWritten = std::wstring(guid) + L"#" + std::wstring(version);
}

// *\G{guid}#version#lcid#path#description: the path is the fourth field; the
// description after it may hold "#" of its own.
void AddTypeLibrary(ProjectFile& project, const std::wstring& folder, std::wstring_view value) {
    size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = value.find(L'#', at);
        if (at == std::wstring_view::npos) return;
        ++at;
    }
    const auto end = value.find(L'#', at);
    const std::wstring path(Trim(value.substr(at, end == std::wstring_view::npos ? value.npos : end - at)));
    if (path.empty()) return;
    ProjectReference reference{ProjectReference::Kind::TypeLibrary, path, ResolvePath(folder, path), {}, {}};
    ReadLibrary(reference, value.substr(3));
    project.references.push_back(std::move(reference));
}

void AddProject(ProjectFile& project, const std::wstring& folder, std::wstring_view path) {
    const std::wstring written = Unquoted(path);
    if (written.empty()) return;
    project.references.push_back({ProjectReference::Kind::Project, written, ResolvePath(folder, written), {}, {}});
}

void AddReference(ProjectFile& project, const std::wstring& folder, std::wstring_view value) {
    value = Trim(value);
    if (value.size() < 3 || value[0] != L'*' || value[1] != L'\\') return;
    if (value[2] == L'G' || value[2] == L'g') AddTypeLibrary(project, folder, value);
    if (value[2] == L'A' || value[2] == L'a') AddProject(project, folder, value.substr(3));
}

// Object={guid}#version#lcid; file.ocx names a file only: where it lies is the registry's business.
void AddObject(ProjectFile& project, const std::wstring& folder, std::wstring_view value) {
    value = Trim(value);
    if (value.starts_with(L"*\\A") || value.starts_with(L"*\\a")) {
        AddProject(project, folder, value.substr(3));
        return;
    }
    const auto separator = value.find(L';');
    if (separator == std::wstring_view::npos) return;
    const std::wstring file = FileNameOf(Unquoted(value.substr(separator + 1)));
    if (file.empty()) return;
    ProjectReference reference{ProjectReference::Kind::Control, file, {}, {}, {}};
    ReadLibrary(reference, value.substr(0, separator));
    project.references.push_back(std::move(reference));
}

// The extension the IDE gives an output named after the project.
const wchar_t* DefaultExtension(std::wstring_view type) {
    if (SameKey(type, L"Exe") || SameKey(type, L"OleExe")) return L".exe";
    if (SameKey(type, L"OleDll")) return L".dll";
    if (SameKey(type, L"Control")) return L".ocx";
    return nullptr;
}

constexpr const wchar_t* kSourceKeys[] = {
    L"Form", L"Module", L"Class", L"UserControl", L"PropertyPage", L"UserDocument", L"Designer", L"ResFile32",
};

}  // namespace

ProjectFile ParseProjectFile(std::string_view bytes, const std::wstring& projectPath) {
    ProjectFile project;
    project.readable = true;
    const std::wstring folder = FolderOf(projectPath);
    const std::wstring text = FromCodePage(bytes, kProjectCodePage);
    std::wstring exeName;
    std::wstring name;
    std::wstring outputFolder;
    bool hasOutputFolder = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring_view line = Trim(std::wstring_view(text).substr(start, end - start));
        start = end + 1;
        // Keys after a section header belong to an add-in, not to the project.
        if (line.starts_with(L'[')) break;
        const auto equals = line.find(L'=');
        if (equals == std::wstring_view::npos) continue;
        const std::wstring_view key = Trim(line.substr(0, equals));
        const std::wstring_view value = line.substr(equals + 1);
        if (SameKey(key, L"Type")) {
            project.type = Unquoted(value);
        } else if (SameKey(key, L"ExeName32")) {
            exeName = Unquoted(value);
        } else if (SameKey(key, L"Name")) {
            name = Unquoted(value);
        } else if (SameKey(key, L"Path32")) {
            outputFolder = Unquoted(value);
            hasOutputFolder = true;
        } else if (SameKey(key, L"Reference") || SameKey(key, L"Object")) {
            const size_t had = project.references.size();
            if (SameKey(key, L"Reference")) {
                AddReference(project, folder, value);
            } else {
                AddObject(project, folder, value);
            }
            // The IDE writes every library's LIBID and version: one that cannot
            // be read is a hand edit or a merge gone wrong, and its check is said to be skipped.
            if (project.references.size() > had) {
                ProjectReference& added = project.references.back();
                if (added.kind != ProjectReference::Kind::Project && !added.library) added.unreadableLine = line;
            }
        } else if (SameKey(key, L"CompatibleMode")) {
            const std::wstring mode = Unquoted(value);
            project.compatibleMode = mode.size() == 1 && mode[0] >= L'0' && mode[0] <= L'2' ? mode[0] - L'0' : 0;
        } else if (SameKey(key, L"CompatibleEXE32")) {
            const std::wstring file = Unquoted(value);
            project.compatibleFile = file.empty() ? std::wstring() : ResolvePath(folder, file);
        } else {
            for (const wchar_t* sourceKey : kSourceKeys) {
                if (SameKey(key, sourceKey)) AddSource(project, folder, value, !SameKey(key, L"ResFile32"));
            }
        }
    }
    const std::wstring outputIn = hasOutputFolder && !outputFolder.empty()
                                      ? WithTrailingBackslash(ResolvePath(folder, outputFolder))
                                      : folder;
    if (!exeName.empty()) {
        project.outputPath = ResolvePath(outputIn, exeName);
    } else if (const wchar_t* extension = DefaultExtension(project.type); extension && !name.empty()) {
        project.defaultOutputPath = ResolvePath(outputIn, name + extension);
    }
    return project;
}

ProjectFile ReadProjectFile(const std::wstring& projectPath) {
    // Read here rather than by ReadWholeFile: a plan opens every selected
    // project, and under Wine each call on a file is a round trip to its
    // server. A short read is the end of a disk file, so a project of a few
    // kilobytes costs one read, and its time comes from the open file.
    const FileHandle file(CreateFileW(LongPathForm(projectPath).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    const auto unreadable = [] {
        ProjectFile project;
        project.readError = GetLastError();
        if (project.readError == 0) project.readError = ERROR_READ_FAULT;  // a reason, whatever the system said
        return project;
    };
    if (!file) return unreadable();
    std::string bytes;
    constexpr DWORD kChunk = 16384;
    for (;;) {
        const size_t had = bytes.size();
        bytes.resize(had + kChunk);
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + had, kChunk, &got, nullptr)) return unreadable();
        bytes.resize(had + got);
        if (got < kChunk) break;
    }
    ProjectFile project = ParseProjectFile(bytes, projectPath);
    // The build-state file's note is the time and the size. The size is what
    // was read; the time is asked alone: under Wine GetFileInformationByHandle
    // costs several times what GetFileTime does, and a plan asks it of every project.
    project.fileSize = bytes.size();
    FILETIME written{};
    if (GetFileTime(file.get(), nullptr, nullptr, &written)) {
        project.lastWriteTime = FileTimeTicks(written);
    }
    return project;
}

}  // namespace lumbrel

// The build-state file: how each project file and its output looked right
// after the project's last good build. With AutoIncrementVer=1 the IDE writes
// the project file back once the output is made, so by times alone the project
// would look changed after every build; a project file that is still exactly
// as its last good build left it (time and size), beside the very output that
// build made, has not been changed by anyone since.
//
// One text file in UTF-8, a line per project, shared by every Lumbrel program
// of the user: each write re-reads it and changes only its own projects' lines
// under a lock file beside it, so two programs at once keep each other's notes,
// and goes through a temporary file moved over the old one, so a program that
// is killed leaves the last whole file behind. A file that cannot be read or
// is not what we write holds no notes: the times alone decide, as without it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace lumbrel {

// "build-state.txt", in the folder of the batch records.
inline constexpr wchar_t kBuildStateFileName[] = L"build-state.txt";

struct BuildNote {
    std::uint64_t projectTime = 0;  // the project file's last-write time (FILETIME units)
    std::uint64_t projectSize = 0;  // and its size in bytes
    std::uint64_t outputTime = 0;   // the output's last-write time: a note is about this output only

    bool operator==(const BuildNote&) const = default;
};

class BuildNotes {
public:
    const BuildNote* Find(const std::wstring& projectPath) const;
    void Set(const std::wstring& projectPath, const BuildNote& note);
    bool Empty() const noexcept { return notes_.empty(); }

private:
    friend class BuildStateWriter;
    // By the folded path, so a path in another letter case finds its note; the path as given beside it.
    std::map<std::wstring, std::pair<std::wstring, BuildNote>> notes_;
};

// The file in that folder.
std::wstring BuildStatePath(const std::wstring& folder);

// The notes the file holds; none when it is missing, unreadable or garbled.
BuildNotes ReadBuildState(const std::wstring& path);

// The note a good build leaves: the project file and the output as they are
// now. Nothing when either cannot be looked at.
std::optional<BuildNote> NoteNow(const std::wstring& projectPath, const std::wstring& outputPath);

// Writes the notes of one program's builds into the shared file.
class BuildStateWriter {
public:
    explicit BuildStateWriter(std::wstring path);

    // Sets the project's note and writes the file at once. False when it
    // could not be written now; the note is then written with the next one.
    bool Note(const std::wstring& projectPath, const BuildNote& note);

private:
    bool Exists(const std::wstring& foldedPath, const std::wstring& projectPath);

    std::wstring path_;
    BuildNotes pending_;
    // Project files seen to exist: each is looked at once in a batch, not at each write.
    std::set<std::wstring> existing_;
};

}  // namespace lumbrel

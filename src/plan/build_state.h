// The build-state file: how each project file and its output looked right
// after the project's last good build. With AutoIncrementVer=1 the IDE writes
// the project file back once the output is made, so by times alone the project
// would look changed after every build; a project file that is still exactly
// as its last good build left it (time and size), beside the very output that
// build made, has not been changed by anyone since.
//
// One text file in UTF-8, a line per note, shared by every Lumbrel program of
// the user: each write happens under a lock file beside it and adds only its
// own projects' lines, so two programs at once keep each other's notes. A
// whole rewrite goes through a temporary file moved over the old one, and an
// append that a kill cuts short leaves a last line without its line end,
// which is not read: a program that is killed loses no earlier note. A file
// that cannot be read or is not what we write holds no notes: the times alone
// decide, as without it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "toolkit/services.h"

namespace lumbrel {

// "build-state.txt", in the folder of the batch records.
inline constexpr wchar_t kBuildStateFileName[] = L"build-state.txt";

struct BuildNote {
    std::uint64_t projectTime = 0;  // the project file's last-write time (FILETIME units)
    std::uint64_t projectSize = 0;  // and its size in bytes
    std::uint64_t outputTime = 0;   // the output's last-write time: a note is about this output only
    // Its last build did not succeed (failed, timed out, ended on a box, left
    // its output unwritten, was ended while it ran): the next batch builds
    // it whatever the times say, since a failed build may leave an output
    // newer than its sources, or another project's build of the same output
    // may. The times are then not kept: a line of zeros.
    bool lastFailed = false;

    static BuildNote LastFailed() { return {0, 0, 0, true}; }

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

enum class BuildStateWrite {
    Written,
    Later,         // not now (the file held open, a disk error): the notes are kept for the next write
    LockNotTaken,  // the lock was not taken within its wait, or never can be (a folder of its name)
};

// Writes the notes of one program's builds into the shared file. Its first
// write reads the file whole and writes it whole, without the lines of project
// files that are gone; every later one appends its lines to the file as it
// is, a later line of a project standing for it, so a large file costs as much
// once per batch, not once per build. A file that is no longer as we write it
// (another version put it there, an append cut short) is read and written
// whole again.
class BuildStateWriter {
public:
    // services: the clock the lock's wait runs on; null: the system's.
    explicit BuildStateWriter(std::wstring path, Services* services = nullptr);

    // Keeps the project's note for the next write.
    void Add(const std::wstring& projectPath, const BuildNote& note);
    bool HasPending() const noexcept { return !pending_.Empty(); }
    // Writes the notes kept since the last write.
    BuildStateWrite Write();
    // Add and Write at once: false when it could not be written now; the note
    // is then written with the next one.
    bool Note(const std::wstring& projectPath, const BuildNote& note);

    const std::wstring& Path() const noexcept { return path_; }

private:
    bool Exists(const std::wstring& foldedPath, const std::wstring& projectPath);
    BuildStateWrite WriteWholeFile();
    // False when the file is not one it may append to.
    bool Append();

    std::wstring path_;
    Services* services_;
    BuildNotes pending_;
    // Written whole once: from then on its lines are appended.
    bool wroteWhole_ = false;
    // Project files seen to exist: each is looked at once in a batch, not at each write.
    std::set<std::wstring> existing_;
};

}  // namespace lumbrel

// Path texts and file identities: the one place that joins, cuts and compares
// paths. Everything works on the wide text: in Shift-JIS the second byte of
// 表, ソ, 十 or 能 is 0x5C, yet none of them is a backslash.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumbrel {

bool IsPathSeparator(wchar_t c) noexcept;                // "\" or "/"
bool HasDriveLetter(const std::wstring& path) noexcept;  // "C:..."
bool IsUncPath(const std::wstring& path) noexcept;       // "\\server\share..."

// The path with one final backslash added when it has none. The empty path
// stays empty: a name appended to it then means the name in the current
// directory, never the root of the current drive that a lone "\" would be.
std::wstring WithTrailingBackslash(std::wstring path);

// The name appended to the directory with exactly the one backslash between;
// an empty directory gives the name alone (the rule above).
std::wstring JoinPath(const std::wstring& directory, const std::wstring& name);

// How much of an absolute path is its root: 3 for "C:\", 2 for "C:" alone,
// "\\server\share\" up to and including its last backslash; 0 without a root.
std::size_t RootLength(const std::wstring& path) noexcept;

// The temporary folder, with its final backslash; empty when there is none.
std::wstring TemporaryFolder();

// The full path of a text as the system resolves it (GetFullPathNameW, no
// length limit); empty when it fails.
std::wstring FullPathName(const std::wstring& path);

// The form that reaches the file system however long the path is: a full path
// of MAX_PATH (260) characters or more gets the "\\?\" prefix ("\\?\UNC\" for
// a UNC path), which turns the limit off. Such a path must already be full and
// use backslashes only, since the prefix also turns off the system's clean-up
// of "." and "..". Shorter paths, relative ones and prefixed ones stay as they are.
std::wstring LongPathForm(const std::wstring& path);

// The path without the long-path prefix, as other programs take it: the
// inverse of LongPathForm for what the system answers in that form.
std::wstring PlainPathForm(const std::wstring& path);

// A full path with its 8.3 parts ("SHAR~1\CUST~1.DLL") in their long form,
// so that two names of one file compare equal: the longest part of the path
// that exists is lengthened by the system (GetLongPathNameW), and what lies
// below the first missing part stays as written. A path without a "~" is
// returned as it is, with no call to the file system: every alias that the
// system makes of a longer name holds one (Wine's hashed ones too, such as
// "WORK~J5N"), and a plan lengthens thousands of paths.
std::wstring LongPathName(const std::wstring& path);

// The last-write time of the file at a full path of any length (the long-path
// form applied); nothing when it is missing, cannot be read or is a directory.
std::optional<FILETIME> FileWriteTime(const std::wstring& path);

// False when the path cannot stand for one plain file of exactly that name:
// it holds wildcard characters ("*", "?", or "<", ">", '"', which the file
// system also takes as wildcards), it is in the device namespace ("\\.\"), or
// its last part names a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$,
// CONOUT$), which Windows opens under any directory and with any extension.
bool CanNameAPlainFile(const std::wstring& path);

// What a file or directory is, independent of the path that reached it: its
// volume and file index. Two names of one file (a hidden file found by neither
// name's test, a link back to an ancestor) have the same identity.
struct FileIdentity {
    DWORD volumeSerial = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or directory at path (links followed); nothing
// when it cannot be opened.
std::optional<FileIdentity> IdentifyFile(const std::wstring& path);

// The folder of a path, with its final backslash.
std::wstring FolderOf(const std::wstring& path);
// The last part of a path.
std::wstring FileNameOf(const std::wstring& path);
// True when the path is relative to some folder (neither "C:\...", "\\server\...", nor "\...").
bool IsRelativePath(const std::wstring& path);
// The path resolved against the folder and cleaned of "." and "..", its 8.3 parts in their long
// form where they exist (LongPathName); an absolute path in long form stays itself.
std::wstring ResolvePath(const std::wstring& folder, const std::wstring& path);
// The text folded for comparing file names and paths without regard to case.
std::wstring FoldCase(std::wstring_view text);

}  // namespace lumbrel

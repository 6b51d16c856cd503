// What the stand-in's build and its play of the IDE's shared files both do
// with files: the folders of a path made, a line appended to a file that
// copies side by side write at once, and the registration files beside its
// log, where the builds it plays register what they make as /MAKE does
// machine-wide (one per test's workspace: the registry itself is shared by
// every test of a run).
#pragma once

#include <optional>
#include <string>

namespace standin {

// Every folder of the path up to its last backslash, made where missing.
void MakeFolders(const std::wstring& path);

// The program's own file.
std::wstring ModulePath();
// The builder's log: LUMBREL_STANDIN_LOG, else standin.log beside the program.
std::wstring LogPath();
// The file of that name in the log's folder.
std::wstring BesideLog(const std::wstring& name);

// Appends one line and its CRLF to a file that other copies may append to
// at the same moment.
void AppendLine(const std::wstring& path, const std::string& line);

// A registration file holds lines of "KEY<tab>full path", the newest last.
void Register(const std::wstring& file, const std::wstring& key, const std::wstring& path);
// The newest registration of key (ignoring case) whose file is still there.
std::optional<std::wstring> Registered(const std::wstring& file, const std::wstring& key);

}  // namespace standin

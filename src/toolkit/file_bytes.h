// Whole files: read into memory, for the few files the program compares or
// parses as they are (the settings file after its move, a project file), and
// written so that a reader never sees half of one (the reports).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace lumbrel {

// The file's bytes, or nothing when it cannot be opened or read to its end.
// Others may go on reading and writing it meanwhile.
std::optional<std::string> ReadWholeFile(const std::wstring& path);

// Writes bytes to path by way of a temporary file beside it (path + ".tmp"),
// moved over the old one, so a kill leaves the old file or the new, never a
// part; the system's error code, or 0 when the file is in place.
DWORD ReplaceFileWith(const std::wstring& path, const std::string& bytes);

}  // namespace lumbrel

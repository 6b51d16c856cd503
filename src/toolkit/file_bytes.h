// A whole file read into memory, for the few files the program compares or
// parses as they are: the settings file after its move, a project file.
#pragma once

#include <optional>
#include <string>

namespace lumbrel {

// The file's bytes, or nothing when it cannot be opened or read to its end.
// Others may go on reading and writing it meanwhile.
std::optional<std::string> ReadWholeFile(const std::wstring& path);

}  // namespace lumbrel

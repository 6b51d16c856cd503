// Paths that the build or Unix hands to the programs that run under Wine: the
// tests, the benches and the drivers, which open files of the build tree.
#pragma once

#include <string>
#include <string_view>

namespace lumbrel {

// A path as the build wrote it or Unix gives it (UTF-8), as a Windows path: a
// Unix path ("/...") becomes its form on Z:, Wine's drive for the Unix root,
// with backslashes; a Windows path (built on Windows) stays as it is.
std::wstring WindowsPathOf(std::string_view path);

// The stand-in builder as built.
std::wstring StandinBuilderPath();

}  // namespace lumbrel

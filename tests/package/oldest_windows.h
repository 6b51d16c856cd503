// For every function the shipped programs may import from a system DLL, the
// oldest Windows that has it, as Microsoft's documentation of the function
// says (its "Minimum supported client", or where that only names the oldest
// Windows the page still covers, the DLL version the function came with).
// A function missing here fails the import test until it is added with its
// release, so nothing newer than XP SP3 slips in unseen.
#pragma once

#include <optional>
#include <string_view>

namespace lumbrel::test {

enum class WindowsRelease { k2000, kXP, kXPSP2, kXPSP3, kVista, k7, k8, k10 };

constexpr WindowsRelease kOldestSupported = WindowsRelease::kXPSP3;

const char* ReleaseName(WindowsRelease release);

// Empty for a function the table does not know. The DLL's name in any case.
std::optional<WindowsRelease> OldestWindowsWith(std::string_view dll, std::string_view function);

}  // namespace lumbrel::test

// What a directory is, independent of the path that reached it: its volume and
// file index. A link that leads back to one of its own ancestors has the
// ancestor's identity, which is how the search sees a loop.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace lumbrel {

struct DirectoryIdentity {
    DWORD volumeSerial = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const DirectoryIdentity&) const = default;
};

// The identity of the directory at path (links followed); nothing when it
// cannot be opened.
std::optional<DirectoryIdentity> IdentifyDirectory(const std::wstring& path);

}  // namespace lumbrel

#include "settings/directory_path.h"

#include <windows.h>

#include <string_view>

#include "toolkit/encoding.h"
#include "toolkit/paths.h"

namespace lumbrel {

std::wstring WindowsDirectory() {
    constexpr UINT kBufferBytes = 256;
    char buffer[kBufferBytes] = {};
    const UINT length = GetWindowsDirectoryA(buffer, kBufferBytes);
    // 0 is a failure and a length of the buffer or more is the size it would
    // need: in both cases the buffer holds no directory.
    if (length == 0 || length >= kBufferBytes) return {};
    return WithTrailingBackslash(FromAnsi(std::string_view(buffer, length)));
}

}  // namespace lumbrel

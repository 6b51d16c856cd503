#include "build_paths/build_paths.h"

#include <windows.h>

namespace lumbrel {

std::wstring WindowsPathOf(std::string_view path) {
    std::wstring wide;
    if (!path.empty()) {
        const int size =
            MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
        wide.resize(static_cast<size_t>(size));
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
    }
    if (wide.empty() || wide.front() != L'/') return wide;
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    return L"Z:" + wide;
}

std::wstring StandinBuilderPath() {
    return WindowsPathOf(LUMBREL_STANDIN_BUILDER);
}

}  // namespace lumbrel

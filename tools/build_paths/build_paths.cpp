#include "build_paths/build_paths.h"

#include <windows.h>

#include "toolkit/encoding.h"

namespace lumbrel {

std::wstring WindowsPathOf(std::string_view path) {
    std::wstring wide = FromUtf8(path);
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

// The order a depth-first pre-order walk must give, for expectations: each
// directory's own files first, then its subdirectories, siblings in the order
// the file system lists them (which the tests do not fix).
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumbrel::test {

inline std::vector<std::wstring> FileSystemOrder(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((directory + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

inline std::vector<std::wstring> SplitPath(const std::wstring& relative) {
    std::vector<std::wstring> parts{L""};
    for (wchar_t c : relative) {
        if (c == L'\\') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Relative paths of files below root, sorted into walk order.
inline std::vector<std::wstring> InWalkOrder(std::vector<std::wstring> relative, const std::wstring& root) {
    auto rank = [](const std::wstring& directory, const std::wstring& name) {
        const auto names = FileSystemOrder(directory);
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    std::stable_sort(relative.begin(), relative.end(), [&](const std::wstring& a, const std::wstring& b) {
        const auto pa = SplitPath(a);
        const auto pb = SplitPath(b);
        std::wstring directory = root;
        for (size_t k = 0; k < pa.size() && k < pb.size(); ++k) {
            if (pa[k] != pb[k]) {
                const bool aIsFile = k + 1 == pa.size();
                const bool bIsFile = k + 1 == pb.size();
                if (aIsFile != bIsFile) return aIsFile;
                return rank(directory, pa[k]) < rank(directory, pb[k]);
            }
            directory += pa[k] + L"\\";
        }
        return false;
    });
    return relative;
}

}  // namespace lumbrel::test

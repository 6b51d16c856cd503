#include "support/synthetic_tree.h"

#include <windows.h>

#include <functional>

namespace lumbrel::bench {

void MakeEmptyFile(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

int MakeSyntheticTree(const std::wstring& root) {
    CreateDirectoryW(root.c_str(), nullptr);
    const int fanOut[] = {10, 10, 10, 3};
    int directories = 0;
    std::function<void(const std::wstring&, int)> make = [&](const std::wstring& parent, int level) {
        if (level == 4) return;
        for (int i = 0; i < fanOut[level]; ++i) {
            const std::wstring directory =
                parent + L"Dir" + std::to_wstring(level) + L"_" + std::to_wstring(i) + L"\\";
            CreateDirectoryW(directory.c_str(), nullptr);
            ++directories;
            if (level == 2) {
                MakeEmptyFile(directory + L"Project.VBP");
                MakeEmptyFile(directory + L"Form1.FRM");
            } else if (level == 3) {
                MakeEmptyFile(directory + L"Module1.BAS");
            }
            make(directory, level + 1);
        }
    };
    make(root, 0);
    return directories;
}

}  // namespace lumbrel::bench

// Symbolic links and drive letters made from the Unix side of Wine, for the
// tests that need a link loop or a drive root. Under Wine a Win32 program can
// start a Unix program, and kernel32 tells the Unix path of a Windows path.
// On Windows these report that they are unavailable, and the tests skip.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace lumbrel::test {

inline std::optional<std::string> UnixPathOf(const std::wstring& windowsPath) {
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!convert) return std::nullopt;
    char* unixPath = convert(windowsPath.c_str());
    if (!unixPath) return std::nullopt;
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

// Starts a Unix command line (program and arguments, no shell). Wine gives no
// usable handle to a Unix process, so callers wait for its effect instead.
inline bool StartUnix(const std::string& commandLine) {
    std::wstring wide(commandLine.begin(), commandLine.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    return true;
}

// Waits up to ten seconds until the Windows path exists (or no longer does).
inline bool AwaitPath(const std::wstring& windowsPath, bool exists) {
    for (int i = 0; i < 200; ++i) {
        if ((GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES) == exists) return true;
        Sleep(50);
    }
    return false;
}

// A Unix symbolic link at unixLink pointing to unixTarget (paths without
// spaces); true once windowsCheck, a path through the link, can be seen.
inline bool MakeUnixSymlink(const std::string& unixTarget, const std::string& unixLink,
                            const std::wstring& windowsCheck) {
    return StartUnix("/bin/ln -s " + unixTarget + " " + unixLink) && AwaitPath(windowsCheck, true);
}

// Removes the Unix entry and waits until windowsCheck is gone.
inline bool RemoveUnixEntry(const std::string& unixPath, const std::wstring& windowsCheck) {
    return StartUnix("/bin/rm -f " + unixPath) && AwaitPath(windowsCheck, false);
}

}  // namespace lumbrel::test

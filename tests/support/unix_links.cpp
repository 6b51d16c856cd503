#include "support/unix_links.h"

#include <windows.h>

#include "support/wait_until.h"

namespace lumbrel::test {

std::optional<std::string> UnixPathOf(const std::wstring& windowsPath) {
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

bool StartUnix(const std::string& commandLine) {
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

bool AwaitPath(const std::wstring& windowsPath, bool exists) {
    return WaitUntil([&] { return (GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES) == exists; });
}

bool MakeUnixSymlink(const std::string& unixTarget, const std::string& unixLink,
                     const std::wstring& windowsCheck) {
    return StartUnix("/bin/ln -s " + unixTarget + " " + unixLink) && AwaitPath(windowsCheck, true);
}

bool RemoveUnixEntry(const std::string& unixPath, const std::wstring& windowsCheck) {
    return StartUnix("/bin/rm -f " + unixPath) && AwaitPath(windowsCheck, false);
}

}  // namespace lumbrel::test

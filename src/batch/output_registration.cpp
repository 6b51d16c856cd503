#include "batch/output_registration.h"

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <cwctype>
#include <vector>

#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

bool IsImage(const std::wstring& path) {
    FileHandle file(CreateFileW(LongPathForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    char magic[2] = {};
    DWORD read = 0;
    return ReadFile(file.get(), magic, sizeof magic, &read, nullptr) && read == 2 && magic[0] == 'M' &&
           magic[1] == 'Z';
}

bool EndsWithIgnoringCase(const std::wstring& text, const wchar_t* end) {
    const std::wstring tail(end);
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        if (std::towlower(text[text.size() - tail.size() + i]) != std::towlower(tail[i])) return false;
    }
    return true;
}

// Runs the command line to its end; its exit code, or the system's error when it could not start.
struct Ran {
    std::optional<DWORD> exitCode;
    DWORD startError = 0;
};

Ran RunToEnd(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    Ran ran;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started)) {
        ran.startError = GetLastError();
        return ran;
    }
    KernelHandle process(started.hProcess);
    KernelHandle thread(started.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.get(), &exitCode)) ran.exitCode = exitCode;
    return ran;
}

std::wstring SystemDirectory() {
    std::vector<wchar_t> folder(MAX_PATH);
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    return std::wstring(folder.data(), length);
}

// regsvr32 says why only in a box, which /s suppresses: its exit code says
// at which step it failed, and the loader says why the library did not load.
std::wstring Regsvr32Reason(const std::wstring& path, DWORD exitCode) {
    switch (exitCode) {
        case 3: {
            HMODULE module = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
            const DWORD error = module ? ERROR_SUCCESS : GetLastError();
            if (module) FreeLibrary(module);
            return L"ﾗｲﾌﾞﾗﾘを読み込めません" + (error ? L" (" + SystemMessage(error) + L")" : std::wstring());
        }
        case 4:
            return L"DllRegisterServer がありません";
        case 5:
            return L"DllRegisterServer が失敗しました";
        default:
            return L"終了ｺｰﾄﾞ " + std::to_wstring(exitCode);
    }
}

}  // namespace

RegistrationKind RegistrationKindOf(const std::wstring& path) {
    if (!IsImage(path)) return RegistrationKind::TypeLibrary;
    return EndsWithIgnoringCase(path, L".exe") ? RegistrationKind::Server : RegistrationKind::Library;
}

const wchar_t* RegistrationWayName(RegistrationKind kind) {
    switch (kind) {
        case RegistrationKind::Library:
            return L"regsvr32 /s";
        case RegistrationKind::Server:
            return L"/regserver";
        case RegistrationKind::TypeLibrary:
            break;
    }
    return L"LoadTypeLibEx";
}

std::optional<std::wstring> RegisterOutput(const std::wstring& path) {
    if (GetFileAttributesW(LongPathForm(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return SystemMessage(GetLastError());
    const RegistrationKind kind = RegistrationKindOf(path);
    if (kind == RegistrationKind::TypeLibrary) {
        ITypeLib* library = nullptr;
        const HRESULT result = LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &library);
        if (library) library->Release();
        if (SUCCEEDED(result)) return std::nullopt;
        return SystemMessage(static_cast<std::uint32_t>(result));
    }
    const std::wstring program =
        kind == RegistrationKind::Server ? path : SystemDirectory() + L"\\regsvr32.exe";
    const std::wstring commandLine = kind == RegistrationKind::Server
                                         ? L"\"" + path + L"\" /regserver"
                                         : L"\"" + program + L"\" /s \"" + path + L"\"";
    const Ran ran = RunToEnd(commandLine);
    if (!ran.exitCode) return program + L" を起動できません (" + SystemMessage(ran.startError) + L")";
    if (*ran.exitCode == 0) return std::nullopt;
    return kind == RegistrationKind::Server ? L"終了ｺｰﾄﾞ " + std::to_wstring(*ran.exitCode)
                                            : Regsvr32Reason(path, *ran.exitCode);
}

}  // namespace lumbrel

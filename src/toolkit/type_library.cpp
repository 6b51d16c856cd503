#include "toolkit/type_library.h"

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <cwchar>

namespace lumbrel {

std::wstring GuidText(const unsigned char (&bytes)[16]) {
    GUID guid;
    std::memcpy(&guid, bytes, sizeof guid);
    wchar_t text[39];
    // By hand rather than StringFromGUID2, so the toolkit needs no more of COM than it reads.
    std::swprintf(text, 39, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3,
              guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
              guid.Data4[6], guid.Data4[7]);
    return text;
}

std::optional<TypeLibraryIdentity> ReadTypeLibraryIdentity(const std::wstring& path) {
    if (path.empty()) return std::nullopt;
    // A bare file name would be looked for along the search path and in the
    // registry; only the file itself is meant.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    ITypeLib* library = nullptr;
    // REGKIND_NONE: the library is read and nothing of it is written to the
    // registry. A DLL or EXE is loaded as data only, so none of its code runs.
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library)) || !library) return std::nullopt;
    std::optional<TypeLibraryIdentity> identity;
    TLIBATTR* attributes = nullptr;
    if (SUCCEEDED(library->GetLibAttr(&attributes)) && attributes) {
        unsigned char bytes[16];
        std::memcpy(bytes, &attributes->guid, sizeof bytes);
        identity = TypeLibraryIdentity{GuidText(bytes), attributes->wMajorVerNum, attributes->wMinorVerNum};
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return identity;
}

ComApartment::~ComApartment() {
    if (started_) CoUninitialize();
}

void ComApartment::Enter() noexcept {
    if (tried_) return;
    tried_ = true;
    // S_FALSE: started on this thread already, and still one more start to
    // end. RPC_E_CHANGED_MODE: a multi-threaded apartment, which serves as well.
    started_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

std::wstring RegisteredTypeLibraryFile(const TypeLibraryIdentity& library) {
    if (library.libid.empty()) return {};
    wchar_t version[32];
    std::swprintf(version, std::size(version), L"%x.%x", library.major, library.minor);
    const std::wstring key = L"TypeLib\\" + library.libid + L"\\" + version + L"\\0\\win32";
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return {};
    std::wstring path(MAX_PATH, L'\0');
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    LONG result = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path.data()), &bytes);
    if (result == ERROR_MORE_DATA) {
        path.resize(bytes / sizeof(wchar_t) + 1);
        bytes = static_cast<DWORD>(path.size() * sizeof(wchar_t));
        result = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path.data()), &bytes);
    }
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    path.resize(bytes / sizeof(wchar_t));
    while (!path.empty() && path.back() == L'\0') path.pop_back();
    if (type == REG_EXPAND_SZ) {
        wchar_t expanded[MAX_PATH * 2];
        const DWORD length = ExpandEnvironmentStringsW(path.c_str(), expanded, static_cast<DWORD>(std::size(expanded)));
        if (length > 0 && length <= std::size(expanded)) path = expanded;
    }
    return path;
}

}  // namespace lumbrel

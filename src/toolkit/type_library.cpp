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

}  // namespace lumbrel

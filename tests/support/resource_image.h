// A program's resources and version texts, read from its file without running it.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace lumbrel::test {

class ResourceImage {
public:
    explicit ResourceImage(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourceImage() {
        if (module_) FreeLibrary(module_);
    }
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    explicit operator bool() const noexcept { return module_ != nullptr; }

    std::string Bytes(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        const char* data = static_cast<const char*>(LockResource(loaded));
        return data ? std::string(data, SizeofResource(module_, found)) : std::string();
    }

    // The languages a resource is there in.
    std::set<WORD> Languages(LPCWSTR type, LPCWSTR name) const {
        std::set<WORD> languages;
        EnumResourceLanguagesW(module_, type, name, &AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
        return languages;
    }

private:
    static BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
        reinterpret_cast<std::set<WORD>*>(languages)->insert(language);
        return TRUE;
    }

    HMODULE module_;
};

// A text of the version resource's Japanese Unicode block; empty when missing.
inline std::wstring VersionString(const std::wstring& path, const std::wstring& name) {
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    if (info.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()))
        return {};
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\041104B0\\" + name;
    if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return {};
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

}  // namespace lumbrel::test

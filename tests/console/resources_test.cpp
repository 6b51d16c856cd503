// LumbrelBatch.exe carries Lumbrel.exe's icon and version information, under
// its own file name and description.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/resource_ids.h"

namespace lumbrel {
namespace {

std::wstring BuiltPath(const char* built) {
    std::wstring path(built, built + strlen(built));
    if (path.size() > 1 && path[1] == L':') return path;  // built on Windows
    for (auto& c : path) c = c == L'/' ? L'\\' : c;
    return L"Z:" + path;
}

// A program's resources, read without running it.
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

private:
    HMODULE module_;
};

std::wstring VersionString(const std::wstring& path, const std::wstring& name) {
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

TEST(ResourcesTest, LumbrelBatchCarriesTheWindowsIconAndVersionUnderItsOwnNameAndDescription) {
    const std::wstring window = BuiltPath(LUMBREL_EXE);
    const std::wstring console = BuiltPath(LUMBREL_BATCH_EXE);
    const ResourceImage windowImage(window);
    const ResourceImage consoleImage(console);
    ASSERT_TRUE(windowImage && consoleImage);

    const std::string group = windowImage.Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_LUMBREL));
    ASSERT_GT(group.size(), sizeof(WORD) * 3);
    EXPECT_EQ(consoleImage.Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_LUMBREL)), group);
    // The group's entries name the images by ID: each the same in both.
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    constexpr size_t kEntrySize = 14;
    ASSERT_EQ(group.size(), 6 + count * kEntrySize);
    for (WORD i = 0; i < count; ++i) {
        const WORD id = *reinterpret_cast<const WORD*>(group.data() + 6 + i * kEntrySize + 12);
        const std::string image = windowImage.Bytes(RT_ICON, MAKEINTRESOURCEW(id));
        EXPECT_FALSE(image.empty()) << id;
        EXPECT_EQ(consoleImage.Bytes(RT_ICON, MAKEINTRESOURCEW(id)), image) << id;
    }

    for (const wchar_t* same :
         {L"CompanyName", L"FileVersion", L"LegalCopyright", L"ProductName", L"ProductVersion"}) {
        EXPECT_FALSE(VersionString(window, same).empty()) << same;
        EXPECT_EQ(VersionString(console, same), VersionString(window, same)) << same;
    }
    // The task manager tells the two apart by their descriptions.
    EXPECT_FALSE(VersionString(console, L"FileDescription").empty());
    EXPECT_NE(VersionString(console, L"FileDescription"), VersionString(window, L"FileDescription"));
    EXPECT_EQ(VersionString(window, L"OriginalFilename"), L"Lumbrel.exe");
    EXPECT_EQ(VersionString(console, L"OriginalFilename"), L"LumbrelBatch.exe");
    EXPECT_EQ(VersionString(console, L"InternalName"), L"LumbrelBatch");
}

}  // namespace
}  // namespace lumbrel

// LumbrelBatch.exe carries Lumbrel.exe's icon and version information, under
// its own file name and description.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "support/resource_image.h"

namespace lumbrel {
namespace {

std::wstring BuiltPath(const char* built) {
    std::wstring path(built, built + strlen(built));
    if (path.size() > 1 && path[1] == L':') return path;  // built on Windows
    for (auto& c : path) c = c == L'/' ? L'\\' : c;
    return L"Z:" + path;
}

using test::ResourceImage;
using test::VersionString;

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

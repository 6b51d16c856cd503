// The real file-name enumeration: its default filter and its one shared state.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/temp_tree.h"
#include "toolkit/real_services.h"
#include "toolkit/type_library.h"

namespace lumbrel {
namespace {

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> AllNames(Services& services, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    for (std::wstring name = services.FindFirstName(pattern); !name.empty(); name = services.FindNextName()) {
        names.push_back(name);
    }
    return names;
}

TEST(RealEnumeration, AdmitsPlainFilesOnlyInAnyCase) {
    test::TempTree tree;
    tree.MakeFile(L"plain.VBP");
    tree.MakeFile(L"Mixed.Vbp");
    tree.MakeFile(L"readonly.vbp");
    tree.MakeFile(L"hidden.VBP");
    tree.MakeFile(L"system.VBP");
    tree.MakeDir(L"folder.VBP");
    tree.MakeFile(L"other.txt");
    SetFileAttributesW(tree.Path(L"readonly.vbp").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    SetFileAttributesW(tree.Path(L"hidden.VBP").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(tree.Path(L"system.VBP").c_str(), FILE_ATTRIBUTE_SYSTEM);

    RealServices services;
    EXPECT_EQ(Sorted(AllNames(services, tree.Path(L"*.VBP"))),
              (std::vector<std::wstring>{L"Mixed.Vbp", L"plain.VBP", L"readonly.vbp"}));
    SetFileAttributesW(tree.Path(L"readonly.vbp").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(RealEnumeration, FirstCallEndsTheEnumerationInProgress) {
    test::TempTree tree;
    tree.MakeFile(L"one\\a.VBP");
    tree.MakeFile(L"one\\b.VBP");
    tree.MakeFile(L"two\\c.VBP");

    RealServices services;
    EXPECT_FALSE(services.FindFirstName(tree.Path(L"one\\*.VBP")).empty());
    EXPECT_EQ(services.FindFirstName(tree.Path(L"two\\*.VBP")), L"c.VBP");
    // The next name belongs to the second enumeration, which has nothing more.
    EXPECT_EQ(services.FindNextName(), L"");
    EXPECT_EQ(services.FindNextName(), L"");
}

TEST(RealEnumeration, FailingOrEmptyEnumerationGivesEmptyText) {
    test::TempTree tree;
    tree.MakeFile(L"only.txt");
    RealServices services;
    EXPECT_EQ(services.FindFirstName(tree.Path(L"missing\\*.VBP")), L"");
    EXPECT_EQ(services.FindNextName(), L"");
    EXPECT_EQ(services.FindFirstName(tree.Path(L"*.VBP")), L"");
    EXPECT_EQ(services.FindNextName(), L"");
}

}  // namespace
}  // namespace lumbrel

namespace lumbrel {
namespace {

// What XP and Vista answer: the whole call refused for Windows 7's information
// level or its large fetch; the standard call as usual.
HANDLE WINAPI FindFirstAsBeforeWindows7(LPCWSTR name, FINDEX_INFO_LEVELS level, LPVOID data,
                                        FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    if (level != FindExInfoStandard || (flags & FIND_FIRST_EX_LARGE_FETCH)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return FindFirstFileExW(name, level, data, search, filter, flags);
}

struct SystemCase {
    const char* name;
    FindFirstFileExFunction findFirst;
};

class RealDirectoryReading : public testing::TestWithParam<SystemCase> {};

INSTANTIATE_TEST_SUITE_P(Systems, RealDirectoryReading,
                         testing::Values(SystemCase{"Windows7AndLater", &FindFirstFileExW},
                                         SystemCase{"BeforeWindows7", &FindFirstAsBeforeWindows7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RealDirectoryReading, EveryEntryOnceInTheFileSystemsOrderWithItsAttributes) {
    test::TempTree tree;
    tree.MakeFile(L"a.VBP");
    tree.MakeFile(L"CSLog.vbproj");
    tree.MakeDir(L"Work Files");
    tree.MakeFile(L".hidden");  // Wine reports names with a leading dot hidden

    std::vector<std::wstring> platformOrder;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(tree.Path(L"*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do platformOrder.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);

    RealServices services(GetParam().findFirst);
    std::vector<DirectoryEntry> entries{{L"left over", 0}};
    ASSERT_TRUE(services.ReadDirectory(tree.root(), entries));
    std::vector<std::wstring> names;
    for (const DirectoryEntry& entry : entries) {
        names.push_back(entry.name);
        SCOPED_TRACE(testing::Message() << "entry " << names.size());
        const DWORD attributes = GetFileAttributesW(tree.Path(entry.name).c_str());
        EXPECT_EQ(entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN),
                  attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    }
    EXPECT_EQ(names, platformOrder);
    EXPECT_NE(std::find(names.begin(), names.end(), L"CSLog.vbproj"),
              names.end());  // its own name, not its alias

    EXPECT_FALSE(services.ReadDirectory(tree.Path(L"missing\\"), entries));
    EXPECT_TRUE(entries.empty());
}

TEST(PumpThrottle, LooksAtTheQueueOncePerInterval) {
    constexpr std::uint32_t interval = PumpThrottle::kIntervalMs;
    const struct {
        std::uint32_t now;
        bool due;
    } steps[] = {
        {1000, true},  // the first look is never put off
        {1000, false},
        {1000 + interval - 1, false},
        {1000 + interval, true},
        {1000 + interval + 1, false},
        {0xFFFFFFFFu, true},    // a clock that wrapped around...
        {interval - 2, false},  // ...counts on across the wrap
        {interval - 1, true},
    };
    PumpThrottle throttle;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(throttle.Due(step.now), step.due);
    }
}

// A window of the thread's own: a message posted to it counts once handled.
int handledPosts = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) ++handledPosts;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(RealYield, MessagesPostedMeanwhileAreHandledOnceTheIntervalHasPassed) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LumbrelYieldCounter";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(windowClass.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    RealServices services;
    PostMessageW(window, WM_APP, 0, 0);
    services.YieldToMessageLoop();  // the first yield always looks
    EXPECT_EQ(handledPosts, 1);
    PostMessageW(window, WM_APP, 0, 0);
    Sleep(PumpThrottle::kIntervalMs + 20);
    services.YieldToMessageLoop();
    EXPECT_EQ(handledPosts, 2);
    PostMessageW(window, WM_APP, 0, 0);
    services.PumpPendingMessages();  // no clock there
    EXPECT_EQ(handledPosts, 3);
    DestroyWindow(window);
}

// A library as the VB6 IDE's compile leaves one, made here with the system's own writer.
void WriteTypeLibrary(const std::wstring& path, const wchar_t* libid, WORD major, WORD minor) {
    ComApartment com;
    com.Enter();
    GUID guid{};
    std::wstring text = libid;
    ASSERT_EQ(CLSIDFromString(text.data(), &guid), S_OK);
    ICreateTypeLib2* library = nullptr;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, path.c_str(), &library), S_OK);
    wchar_t name[] = L"Base";
    library->SetGuid(guid);
    library->SetVersion(major, minor);
    library->SetName(name);
    EXPECT_EQ(library->SaveAllChanges(), S_OK);
    library->Release();
}

TEST(RealTypeLibrary, ReadsTheLibraryAndVersionAndRegistersNothing) {
    test::TempTree tree;
    const std::wstring path = tree.Path(L"Base.dll");
    WriteTypeLibrary(path, L"{5d2d6e38-9999-4e70-9d3f-2c3b6e0b2c11}", 3, 12);
    RealServices services;
    const std::optional<TypeLibraryIdentity> library = services.ReadTypeLibrary(path);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->libid, L"{5D2D6E38-9999-4E70-9D3F-2C3B6E0B2C11}");
    EXPECT_EQ(library->major, 3u);
    EXPECT_EQ(library->minor, 12u);
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TypeLib\\{5D2D6E38-9999-4E70-9D3F-2C3B6E0B2C11}", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    if (key) RegCloseKey(key);
}

TEST(RealTypeLibrary, WhatCannotBeReadIsNoLibrary) {
    test::TempTree tree;
    tree.MakeFile(L"Stale.dll", "MZ stand-in output\r\n");
    tree.MakeFile(L"Empty.tlb");
    tree.MakeDir(L"Folder.dll");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring paths[] = {
        tree.Path(L"Stale.dll"), tree.Path(L"Empty.tlb"), tree.Path(L"Folder.dll"), tree.Path(L"Missing.dll"),
        self,  // a program without a type library, as a standard EXE is
        L"",
    };
    RealServices services;
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(services.ReadTypeLibrary(path));
    }
}

}  // namespace
}  // namespace lumbrel

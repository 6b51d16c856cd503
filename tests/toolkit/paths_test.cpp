// Path texts and file identities: tables of texts, and real files in a temporary tree.
#include "toolkit/paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_tree.h"
#include "toolkit/handles.h"

namespace lumbrel {
namespace {

TEST(PathTexts, TrailingBackslashJoinAndRoot) {
    struct Case {
        std::wstring path, withBackslash, joined;
        size_t root;
    };
    // joined is the path joined with "a.vbp".
    const Case cases[] = {
        {L"", L"", L"a.vbp", 0},  // empty stays empty: the name in the current directory
        {L"C:", L"C:\\", L"C:\\a.vbp", 2},
        {L"C:\\", L"C:\\", L"C:\\a.vbp", 3},
        {L"C:\\Work", L"C:\\Work\\", L"C:\\Work\\a.vbp", 3},
        {L"C:\\Work\\", L"C:\\Work\\", L"C:\\Work\\a.vbp", 3},
        {L"C:/Work/", L"C:/Work/\\", L"C:/Work/a.vbp", 3},
        // 表 ends in the byte 0x5C in Shift-JIS; it is still no backslash.
        {L"C:\\表", L"C:\\表\\", L"C:\\表\\a.vbp", 3},
        {L"\\\\server\\share\\dir", L"\\\\server\\share\\dir\\", L"\\\\server\\share\\dir\\a.vbp", 15},
        {L"\\\\server\\share", L"\\\\server\\share\\", L"\\\\server\\share\\a.vbp", 14},
        {L"Work", L"Work\\", L"Work\\a.vbp", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << testing::PrintToString(c.path));
        EXPECT_EQ(WithTrailingBackslash(c.path), c.withBackslash);
        EXPECT_EQ(JoinPath(c.path, L"a.vbp"), c.joined);
        EXPECT_EQ(RootLength(c.path), c.root);
    }
}

TEST(PathTexts, LongPathFormFromMaxPathCharactersOn) {
    const std::wstring below = L"C:\\" + std::wstring(MAX_PATH - 4, L'a');  // 259 characters
    const std::wstring at = below + L"b";
    EXPECT_EQ(LongPathForm(below), below);
    EXPECT_EQ(LongPathForm(at), L"\\\\?\\" + at);
    const std::wstring unc = L"\\\\server\\share\\" + std::wstring(MAX_PATH, L'a');
    EXPECT_EQ(LongPathForm(unc), L"\\\\?\\UNC\\server\\share\\" + std::wstring(MAX_PATH, L'a'));
    // Already prefixed, or relative (the prefix would make it mean something else): unchanged.
    EXPECT_EQ(LongPathForm(L"\\\\?\\" + at), L"\\\\?\\" + at);
    const std::wstring relative(MAX_PATH + 5, L'a');
    EXPECT_EQ(LongPathForm(relative), relative);
}

TEST(PathTexts, PlainPathFormUndoesTheLongPathForm) {
    const std::wstring drive = L"C:\\" + std::wstring(MAX_PATH, L'a');
    const std::wstring unc = L"\\\\server\\share\\" + std::wstring(MAX_PATH, L'a');
    for (const std::wstring& path : {drive, unc, std::wstring(L"C:\\short"), std::wstring(L"relative\\x")}) {
        EXPECT_EQ(PlainPathForm(LongPathForm(path)), path);
    }
}

TEST(PathTexts, PlainFileNamesAndTheOthers) {
    for (const wchar_t* plain : {L"C:\\VB\\VB32.EXE", L"VB32.EXE", L"C:VB.EXE", L"C:\\VB\\CONSOLE.EXE",
                                 L"C:\\NUL\\VB.EXE", L"C:\\VB\\COM10.EXE", L"\\\\server\\share\\VB.EXE"}) {
        EXPECT_TRUE(CanNameAPlainFile(plain)) << testing::PrintToString(std::wstring(plain));
    }
    for (const wchar_t* other : {L"",
                                 L"C:\\VB\\",
                                 L"C:",
                                 L"NUL",
                                 L"nul",
                                 L"C:NUL",
                                 L"C:\\VB\\Con.exe",
                                 L"AUX.txt",
                                 L"PRN",
                                 L"COM1",
                                 L"COM9.EXE",
                                 L"LPT1",
                                 L"lpt3.dll",
                                 L"C:\\VB\\NUL .EXE",
                                 L"CONIN$",
                                 L"COM\u00B9",
                                 L"\\\\.\\COM1",
                                 L"C:\\VB\\*.EXE",
                                 L"C:\\VB\\VB3?.EXE",
                                 L"C:\\V*\\VB32.EXE",
                                 L"C:\\VB\\VB32<",
                                 L"C:\\VB\\\"VB\""}) {
        EXPECT_FALSE(CanNameAPlainFile(other)) << testing::PrintToString(std::wstring(other));
    }
}

TEST(FileIdentities, OneFileByTwoNamesIsTheSameAndOthersDiffer) {
    test::TempTree tree;
    tree.MakeFile(L"Lumbrel.INI", "[x]\r\n");
    tree.MakeFile(L"Other.INI", "[x]\r\n");
    tree.MakeDir(L"Sub");
    const auto file = IdentifyFile(tree.Path(L"Lumbrel.INI"));
    ASSERT_TRUE(file);
    EXPECT_EQ(IdentifyFile(tree.Path(L"Sub\\..\\LUMBREL.ini")), file);
    EXPECT_NE(IdentifyFile(tree.Path(L"Other.INI")), file);
    // Directories have identities too, which is how a link back to one is seen.
    const auto sub = IdentifyFile(tree.Path(L"Sub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(IdentifyFile(tree.Path(L"Sub\\")), sub);
    EXPECT_NE(sub, file);
    EXPECT_FALSE(IdentifyFile(tree.Path(L"missing.INI")));
}

TEST(FileIdentities, ADirectoryBeyondMaxPathIsReached) {
    test::TempTree tree;
    std::wstring deep = tree.root();
    while (deep.size() < MAX_PATH + 20) {
        deep += std::wstring(40, L'd') + L"\\";
        ASSERT_TRUE(CreateDirectoryW(LongPathForm(deep).c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
    }
    deep.pop_back();
    EXPECT_TRUE(IdentifyFile(deep));
}

std::wstring ShortForm(const std::wstring& path) {
    std::wstring text(1024, L'\0');
    text.resize(GetShortPathNameW(path.c_str(), text.data(), static_cast<DWORD>(text.size())));
    return text;
}

TEST(LongPathNames, The83PartsThatExistAreLengthenedAndTheRestKept) {
    test::TempTree tree;
    tree.MakeFile(L"Shared Files\\Custom Library.dll");
    const std::wstring folder = ShortForm(tree.Path(L"Shared Files"));
    const std::wstring file = ShortForm(tree.Path(L"Shared Files\\Custom Library.dll"));
    ASSERT_NE(folder.find(L'~'), std::wstring::npos) << testing::PrintToString(folder);
    ASSERT_NE(file.find(L'~', folder.size()), std::wstring::npos) << testing::PrintToString(file);
    const struct {
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {file, tree.Path(L"Shared Files\\Custom Library.dll")},
        {folder, tree.Path(L"Shared Files")},
        {folder + L"\\", tree.Path(L"Shared Files\\")},
        // Not built yet: the folder is lengthened, the names below it stay as written.
        {folder + L"\\Missing.dll", tree.Path(L"Shared Files\\Missing.dll")},
        {folder + L"\\NOTTHERE~1\\X~2.DLL", tree.Path(L"Shared Files\\NOTTHERE~1\\X~2.DLL")},
        // Nothing of it here (another machine's path): as written.
        {L"Q:\\NOSUCH~1\\CUST~1.DLL", L"Q:\\NOSUCH~1\\CUST~1.DLL"},
        {tree.Path(L"Shared Files\\Custom Library.dll"), tree.Path(L"Shared Files\\Custom Library.dll")},
    };
    for (const auto& c : cases) EXPECT_EQ(LongPathName(c.path), c.expected) << testing::PrintToString(c.path);
}

TEST(FileWriteTimes, AFileAnyPathReachesHasItsTimeAndADirectoryOrAMissingFileNone) {
    test::TempTree tree;
    std::wstring deep = tree.root();
    while (deep.size() < MAX_PATH + 20) {
        deep += std::wstring(40, L'd') + L"\\";
        ASSERT_TRUE(CreateDirectoryW(LongPathForm(deep).c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const std::wstring file = deep + L"Core.dll";
    const FILETIME set{0x12345678, 0x01D00000};
    {
        FileHandle handle(CreateFileW(LongPathForm(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(handle);
        ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &set));
    }
    const std::optional<FILETIME> time = FileWriteTime(file);
    ASSERT_TRUE(time);
    EXPECT_EQ(CompareFileTime(&*time, &set), 0);
    EXPECT_FALSE(FileWriteTime(deep));
    EXPECT_FALSE(FileWriteTime(deep + L"Missing.dll"));
}

}  // namespace
}  // namespace lumbrel

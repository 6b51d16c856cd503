// Finding both builders through the real "VB.INI" of the Windows directory,
// real files in a temporary tree, and the current directory set to a folder
// of that tree. In the table, <T> stands for the tree's root (with its final
// backslash) and <Q> for a drive letter that does not exist.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "settings/builder_location.h"
#include "settings/windows_dir_files.h"
#include "support/temp_tree.h"
#include "support/test_services.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

enum class Kind { kFile, kHiddenFile, kDirectory };

struct Entry {
    const wchar_t* path;  // relative to the tree
    Kind kind = Kind::kFile;
};

struct Case {
    const char* name;
    std::optional<std::wstring> vbIni;  // the lines of "VB.INI"; no file when absent
    std::vector<Entry> entries;
    std::wstring stored32, stored16;
    std::wstring path32;
    bool found32;
    std::wstring path16;
    bool found16;
};

// Keeps the ctest names short: the case's name instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const std::wstring kSection = L"[Visual Basic]\r\n";

std::wstring MissingDrive() {
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
        if (!(drives & (1u << (letter - L'A')))) return std::wstring(1, letter) + L":";
    }
    return L"";
}

std::wstring Expand(std::wstring text, const std::wstring& root, const std::wstring& drive) {
    for (const auto& [token, value] :
         {std::pair<std::wstring, std::wstring>{L"<T>", root}, {L"<Q>", drive}}) {
        for (size_t at = text.find(token); at != std::wstring::npos;
             at = text.find(token, at + value.size())) {
            text.replace(at, token.size(), value);
        }
    }
    return text;
}

const Case kCases[] = {
    {"LocationKeyWinsOverDirectoryAndStoredPath",
     kSection + L"vbpath=<T>vb\r\nvb32location=<T>loc\\VB32.EXE\r\n",
     {{L"loc\\VB32.EXE"}, {L"vb\\VB32.EXE"}, {L"stored\\VB32.EXE"}},
     L"<T>stored\\VB32.EXE",
     L"",
     L"<T>loc\\VB32.EXE",
     true,
     L"",
     false},
    {"MissingLocationFallsToTheDirectory",
     kSection + L"vbpath=<T>vb\\\r\nvb32location=<T>loc\\VB32.EXE\r\nvb16location=<T>loc16\\VB.EXE\r\n",
     {{L"vb\\VB32.EXE"}, {L"stored\\VB32.EXE"}, {L"loc16\\VB.EXE"}, {L"vb\\VB.EXE"}},
     L"<T>stored\\VB32.EXE",
     L"",
     L"<T>vb\\VB32.EXE",
     true,
     L"<T>loc16\\VB.EXE",
     true},
    {"StoredPathComesLastAndOnlyWhenItExists",
     kSection + L"vbpath=<T>vb\r\n",
     {{L"vb\\readme.txt"}, {L"stored\\VB32.EXE"}},
     L"<T>stored\\VB32.EXE",
     L"<T>stored\\VB.EXE",
     L"<T>stored\\VB32.EXE",
     true,
     L"",
     false},
    {"DirectoryWithoutTrailingBackslash",
     kSection + L"vbpath=<T>vb\r\n",
     {{L"vb\\VB32.EXE"}, {L"vb\\VB.EXE"}},
     L"",
     L"",
     L"<T>vb\\VB32.EXE",
     true,
     L"<T>vb\\VB.EXE",
     true},
    {"DirectoryWithTrailingBackslash",
     kSection + L"vbpath=<T>vb\\\r\n",
     {{L"vb\\VB32.EXE"}, {L"vb\\VB.EXE"}},
     L"",
     L"",
     L"<T>vb\\VB32.EXE",
     true,
     L"<T>vb\\VB.EXE",
     true},
    {"DirectoryEndingInADoubleByteCharacterWithBackslashByte",
     kSection + L"vbpath=<T>表\r\n",
     {{L"表\\VB32.EXE"}},
     L"",
     L"",
     L"<T>表\\VB32.EXE",
     true,
     L"",
     false},
    {"NoVbIniBareNameFoundInCurrentDirectory",
     std::nullopt,
     {{L"cwd\\VB32.EXE"}},
     L"",
     L"",
     L"<T>cwd\\VB32.EXE",
     true,
     L"",
     false},
    {"EmptyKeysAlsoMeanTheCurrentDirectory",
     kSection + L"vbpath=\r\nvb32location=\r\nvb16location=\r\n",
     {{L"cwd\\VB.EXE"}},
     L"",
     L"",
     L"",
     false,
     L"<T>cwd\\VB.EXE",
     true},
    {"RelativeDirectoryAndLocationTakenAgainstTheCurrentDirectory",
     kSection + L"vbpath=vb\r\nvb16location=..\\loc\\VB.EXE\r\n",
     {{L"cwd\\vb\\VB32.EXE"}, {L"loc\\VB.EXE"}},
     L"",
     L"",
     L"<T>cwd\\vb\\VB32.EXE",
     true,
     L"<T>loc\\VB.EXE",
     true},
    {"RelativeStoredPathTakenAgainstTheCurrentDirectory",
     kSection + L"vbpath=<T>vb\r\n",
     {{L"vb\\readme.txt"}, {L"cwd\\stored\\VB32.EXE"}},
     L"stored\\VB32.EXE",
     L"",
     L"<T>cwd\\stored\\VB32.EXE",
     true,
     L"",
     false},
    {"EmptyStoredPathIsNeverTaken",
     kSection + L"vbpath=<T>vb\r\n",
     {{L"vb\\readme.txt"}, {L"cwd\\VB32.EXE"}, {L"cwd\\VB.EXE"}},
     L"",
     L"",
     L"",
     false,
     L"",
     false},
    {"MissingLocationWithNoOtherCandidateIsKeptButNotFound",
     kSection + L"vbpath=<T>vb\r\nvb32location=<T>gone\\VB32.EXE\r\n",
     {{L"vb\\readme.txt"}},
     L"<T>stored\\VB32.EXE",
     L"",
     L"<T>gone\\VB32.EXE",
     false,
     L"",
     false},
    {"DoubleByteLocationTakenExactly",
     kSection + L"vb32location=<T>開発ソフト\\VB32.EXE\r\nvb16location=<T>表示\\VB.EXE\r\n",
     {{L"開発ソフト\\VB32.EXE"}, {L"表示\\VB.EXE"}},
     L"",
     L"",
     L"<T>開発ソフト\\VB32.EXE",
     true,
     L"<T>表示\\VB.EXE",
     true},
    {"HiddenFilesAndDirectoriesDoNotCount",
     kSection + L"vbpath=<T>vb\r\nvb32location=<T>h\\VB32.EXE\r\n",
     {{L"h\\VB32.EXE", Kind::kHiddenFile},
      {L"vb\\VB32.EXE", Kind::kDirectory},
      {L"vb\\VB.EXE", Kind::kHiddenFile},
      {L"stored\\VB.EXE", Kind::kHiddenFile}},
     L"",
     L"<T>stored\\VB.EXE",
     L"<T>h\\VB32.EXE",
     false,
     L"",
     false},
    {"UnreachableDriveCountsAsNotFound",
     kSection + L"vbpath=<Q>\\VB\r\nvb32location=<Q>\\VB\\VB32.EXE\r\nvb16location=<Q>\\VB\\VB.EXE\r\n",
     {{L"stored\\VB32.EXE"}},
     L"<T>stored\\VB32.EXE",
     L"<Q>\\VB\\VB.EXE",
     L"<T>stored\\VB32.EXE",
     true,
     L"<Q>\\VB\\VB.EXE",
     false},
};

class LocateBuildersTest : public testing::TestWithParam<Case> {};

TEST_P(LocateBuildersTest, FollowsThePrecedenceForEachBuilder) {
    const Case& c = GetParam();
    const std::wstring drive = MissingDrive();
    ASSERT_FALSE(drive.empty());

    test::PreservedFile vbIni(test::InWindowsDirectory(L"VB.INI"));
    test::TempTree tree;
    auto expand = [&](const std::wstring& text) { return Expand(text, tree.root(), drive); };
    if (c.vbIni) test::WriteIniBytes(vbIni.path(), ToAnsi(expand(*c.vbIni)));
    tree.MakeDir(L"cwd");
    for (const Entry& entry : c.entries) {
        const std::wstring path = tree.Path(entry.path);
        if (entry.kind == Kind::kDirectory) {
            tree.MakeDir(entry.path);
            continue;
        }
        tree.MakeFile(entry.path, "MZ");
        if (entry.kind == Kind::kHiddenFile) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
            ASSERT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
        }
    }
    test::CurrentDirectoryScope cwd(tree.Path(L"cwd"));

    ProgramSettings settings;
    settings.sVB32location = expand(c.stored32);
    settings.sVB16location = expand(c.stored16);
    test::TestServices services;
    const BuilderLocations found = LocateBuilders(settings, services);

    EXPECT_EQ(found.VB32Exe, expand(c.path32));
    EXPECT_EQ(found.found32, c.found32);
    EXPECT_EQ(found.VB16Exe, expand(c.path16));
    EXPECT_EQ(found.found16, c.found16);
    EXPECT_TRUE(services.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Chain, LocateBuildersTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace lumbrel

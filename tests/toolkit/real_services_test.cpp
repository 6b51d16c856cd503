// The real file-name enumeration: its default filter and its one shared state.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/temp_tree.h"
#include "toolkit/real_services.h"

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

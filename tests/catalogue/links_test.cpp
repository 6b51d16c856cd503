// Trees that need Wine's Unix side: a drive whose root is the base directory,
// and directory links, one of them leading back to an ancestor.
#include <gtest/gtest.h>

#include "catalogue/catalogue_fixture.h"
#include "catalogue/walk_order.h"
#include "support/spare_drive.h"
#include "support/unix_links.h"

namespace lumbrel {
namespace {

class LinksTest : public test::CatalogueFixture {
protected:
    void SetUp() override {
        if (!test::UnixPathOf(tree.root())) GTEST_SKIP() << "needs Wine's Unix side";
    }
    void TearDown() override {
        for (const auto& [unixLink, windowsLink] : links_) test::RemoveUnixEntry(unixLink, windowsLink);
    }
    // A Unix symbolic link at the Windows path link, to the Windows path target.
    bool Link(const std::wstring& target, const std::wstring& linkParent, const std::wstring& linkName) {
        const auto unixTarget = test::UnixPathOf(target);
        const auto unixParent = test::UnixPathOf(linkParent);
        if (!unixTarget || !unixParent) return false;
        const std::string unixLink = *unixParent + "/" + std::string(linkName.begin(), linkName.end());
        const std::wstring windowsLink = linkParent + L"\\" + linkName;
        links_.emplace_back(unixLink, windowsLink);
        return test::MakeUnixSymlink(*unixTarget, unixLink, windowsLink);
    }

private:
    std::vector<std::pair<std::string, std::wstring>> links_;  // Unix path, Windows path
};

TEST_F(LinksTest, DriveRootBaseHasOneBackslash) {
    char prefix[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH)) GTEST_SKIP() << "WINEPREFIX not set";
    const wchar_t letter = test::SpareDriveLetter();
    ASSERT_NE(letter, 0);
    tree.MakeFile(L"root.VBP");
    tree.MakeFile(L"sub\\inner.VBP");
    const auto unixRoot = test::UnixPathOf(tree.root());
    const std::string device =
        std::string(prefix) + "/dosdevices/" + static_cast<char>(towlower(letter)) + ":";
    const std::wstring root = std::wstring(1, letter) + L":\\";
    struct Unmap {
        std::string device;
        std::wstring root;
        ~Unmap() { test::RemoveUnixEntry(device, root); }
    } unmap{device, root};
    ASSERT_TRUE(test::MakeUnixSymlink(*unixRoot, device, root + L"root.VBP")) << "drive not mapped";

    shownDirectory = root;
    SetScopeQuietly(0);
    catalogue->RefreshProjectList();
    EXPECT_EQ(catalogue->BaseLength(), 3);
    EXPECT_EQ(catalogue->ProjectPaths(),
              (std::vector<std::wstring>{root + L"root.VBP", root + L"sub\\inner.VBP", L""}));
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"root.VBP", L"sub\\inner.VBP"}));
}

TEST_F(LinksTest, LinkBackToAnAncestorIsNotEnteredOtherLinksAre) {
    tree.MakeFile(L"a\\p.VBP");
    tree.MakeFile(L"a\\b\\q.VBP");
    tree.MakeFile(L"other\\o.VBP");
    ASSERT_TRUE(Link(tree.Path(L"a"), tree.Path(L"a\\b"), L"back"));
    ASSERT_TRUE(Link(tree.Path(L"other"), tree.Path(L"a\\b"), L"side"));
    shownDirectory = tree.Path(L"a");
    SetScopeQuietly(0);
    catalogue->RefreshProjectList();
    EXPECT_EQ(Entries(), test::InWalkOrder({L"p.VBP", L"b\\q.VBP", L"b\\side\\o.VBP"}, tree.Path(L"a\\")));
    // Scope 1 goes no deeper than b, whatever lies below it.
    SetScopeQuietly(1);
    catalogue->RefreshProjectList();
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"p.VBP", L"b\\q.VBP"}));
}

}  // namespace
}  // namespace lumbrel

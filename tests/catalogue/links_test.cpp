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
    // A spare drive letter whose root is the tree's root, for the rest of the
    // test; its root ("Q:\\"), or empty after a failure. seen: a file of the
    // tree, by which the mapping is known to be in place.
    static bool HavePrefix() { return GetEnvironmentVariableA("WINEPREFIX", nullptr, 0) != 0; }
    std::wstring MapDrive(const std::wstring& seen) {
        char prefix[MAX_PATH] = {};
        GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
        const wchar_t letter = test::SpareDriveLetter();
        if (letter == 0) {
            ADD_FAILURE() << "no spare drive letter";
            return {};
        }
        const auto unixRoot = test::UnixPathOf(tree.root());
        const std::string device =
            std::string(prefix) + "/dosdevices/" + static_cast<char>(towlower(letter)) + ":";
        const std::wstring root = std::wstring(1, letter) + L":\\";
        links_.emplace_back(device, root);
        if (!test::MakeUnixSymlink(*unixRoot, device, root + seen)) {
            ADD_FAILURE() << "drive not mapped";
            return {};
        }
        return root;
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
    if (!HavePrefix()) GTEST_SKIP() << "WINEPREFIX not set";
    tree.MakeFile(L"root.VBP");
    tree.MakeFile(L"sub\\inner.VBP");
    const std::wstring root = MapDrive(L"root.VBP");
    if (root.empty()) return;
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

// Below a link a plain directory can lead back too: nothing is listed twice.
TEST_F(LinksTest, ALinkToTheBasesParentDoesNotListTheBaseAgain) {
    tree.MakeFile(L"T\\t.VBP");
    tree.MakeFile(L"T\\a\\p.VBP");
    tree.MakeFile(L"T\\a\\b\\q.VBP");
    tree.MakeFile(L"T\\other\\o.VBP");
    ASSERT_TRUE(Link(tree.Path(L"T"), tree.Path(L"T\\a"), L"up"));
    shownDirectory = tree.Path(L"T\\a");
    SetScopeQuietly(0);
    catalogue->RefreshProjectList();
    EXPECT_EQ(Entries(), test::InWalkOrder({L"p.VBP", L"b\\q.VBP", L"up\\t.VBP", L"up\\other\\o.VBP"},
                                           tree.Path(L"T\\a\\")));
    EXPECT_EQ(StatusText(), L"4個のVBPﾌｧｲﾙ");
}

TEST_F(LinksTest, ALinkToTheDrivesRootDoesNotListTheBaseAgain) {
    if (!HavePrefix()) GTEST_SKIP() << "WINEPREFIX not set";
    // A drive of its own whose root holds the base, so the link's walk stays
    // in this tree.
    tree.MakeFile(L"r.VBP");
    tree.MakeFile(L"T\\s.VBP");
    tree.MakeFile(L"T\\a\\p.VBP");
    tree.MakeFile(L"T\\a\\b\\q.VBP");
    ASSERT_TRUE(Link(tree.root(), tree.Path(L"T\\a"), L"root"));
    const std::wstring root = MapDrive(L"r.VBP");
    if (root.empty()) return;
    shownDirectory = root + L"T\\a";
    SetScopeQuietly(0);
    catalogue->RefreshProjectList();
    EXPECT_EQ(Entries(), test::InWalkOrder({L"p.VBP", L"b\\q.VBP", L"root\\r.VBP", L"root\\T\\s.VBP"},
                                           tree.Path(L"T\\a\\")));
    ASSERT_EQ(catalogue->ProjectPaths().size(), 5u);
    EXPECT_EQ(catalogue->ProjectPaths().front(), root + L"T\\a\\" + Entries().front());
}

}  // namespace
}  // namespace lumbrel

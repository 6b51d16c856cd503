// The search on its own, with no window at all, as a console program uses it:
// base and scope in, full paths out in walk order, the progress handler called
// for each directory whose subdirectories are looked for.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/project_search.h"
#include "catalogue/walk_order.h"
#include "support/forwarding_services.h"
#include "support/temp_tree.h"
#include "support/test_services.h"

namespace lumbrel {
namespace {

class ProjectSearchTest : public testing::Test {
protected:
    ProjectSearchTest() {
        for (const wchar_t* file : {L"top.VBP", L"one\\a.VBP", L"one\\two\\b.VBP", L"side\\c.VBP"})
            tree.MakeFile(file);
    }
    std::vector<std::wstring> Absolute(const std::vector<std::wstring>& relative) const {
        std::vector<std::wstring> paths;
        for (const auto& path : test::InWalkOrder(relative, tree.root())) paths.push_back(tree.root() + path);
        return paths;
    }

    test::TempTree tree;
    test::TestServices services;
};

TEST_F(ProjectSearchTest, GivesThePathsInWalkOrderByScopeWithoutAWindow) {
    const struct {
        int option;
        std::vector<std::wstring> files;
        std::vector<std::wstring> searched;  // directories whose subdirectories are looked for
    } cases[] = {
        {0,
         {L"top.VBP", L"one\\a.VBP", L"one\\two\\b.VBP", L"side\\c.VBP"},
         {L"", L"one\\", L"one\\two\\", L"side\\"}},
        {1, {L"top.VBP", L"one\\a.VBP", L"side\\c.VBP"}, {L""}},
        {2, {L"top.VBP"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::vector<std::wstring> searched;
        // Without the final backslash, as a user types a directory.
        const std::wstring base = tree.root().substr(0, tree.root().size() - 1);
        const auto paths =
            FindProjects(base, ScopeOfOption(c.option), services,
                         [&](const std::wstring& directory) { searched.push_back(directory); });
        EXPECT_EQ(paths, Absolute(c.files));
        std::vector<std::wstring> expectedSearched;
        for (const auto& directory : test::InWalkOrder(c.searched, tree.root()))
            expectedSearched.push_back(tree.root() + directory);
        EXPECT_EQ(searched, expectedSearched);
    }
}

TEST_F(ProjectSearchTest, FoundPathsArriveBeforeTheYieldsThatFollowThem) {
    std::vector<std::wstring> found;
    size_t foundAtFirstYield = 0;
    services.atYield[1] = [&] { foundAtFirstYield = found.size(); };
    ProjectSearch search(services, tree.root(), ScopeOfOption(0));
    EXPECT_EQ(search.Base(), tree.root());
    search.Run([&](const std::wstring& path) { found.push_back(path); });
    EXPECT_EQ(foundAtFirstYield, 1u);  // the base's own file, before its subdirectories are walked
    EXPECT_EQ(found.size(), 4u);
    EXPECT_GT(services.yields, 0);
}

TEST_F(ProjectSearchTest, ExcludedFoldersAreNeitherListedNorSearchedByNameOrPattern) {
    tree.MakeFile(L"Code.old.delete\\o.VBP");
    tree.MakeFile(L"one\\Old.Copy\\x.VBP");
    const std::vector<std::wstring> all = {L"top.VBP",
                                           L"one\\a.VBP",
                                           L"one\\two\\b.VBP",
                                           L"side\\c.VBP",
                                           L"Code.old.delete\\o.VBP",
                                           L"one\\Old.Copy\\x.VBP"};
    const struct {
        std::vector<std::wstring> excluded;
        std::vector<std::wstring> gone;
    } cases[] = {
        {{}, {}},
        {{L"code.OLD.*"}, {L"Code.old.delete\\o.VBP"}},
        {{L"*.delete", L"TWO"}, {L"Code.old.delete\\o.VBP", L"one\\two\\b.VBP"}},
        {{L"?ne"}, {L"one\\a.VBP", L"one\\two\\b.VBP", L"one\\Old.Copy\\x.VBP"}},
        {{L"*old*"}, {L"Code.old.delete\\o.VBP", L"one\\Old.Copy\\x.VBP"}},
        {{L"s", L"side?", L"*.VBP"}, {}},  // a whole name, never a part of one; files are not folders
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.excluded));
        std::vector<std::wstring> kept;
        for (const auto& file : all) {
            if (std::find(c.gone.begin(), c.gone.end(), file) == c.gone.end()) kept.push_back(file);
        }
        std::vector<std::wstring> found;
        std::vector<std::wstring> searched;
        ProjectSearch(services, tree.root(), ScopeOfOption(0), SearchOptions{c.excluded, {}})
            .Run([&](const std::wstring& path) { found.push_back(path); },
                 [&](const std::wstring& directory) { searched.push_back(directory); });
        EXPECT_EQ(found, Absolute(kept));
        for (const auto& directory : searched) {
            for (const auto& file : c.gone) {
                const std::wstring folder = tree.root() + file.substr(0, file.rfind(L'\\') + 1);
                EXPECT_NE(directory, folder) << "an excluded folder was searched";
            }
        }
    }
}

TEST_F(ProjectSearchTest, AStopAtAYieldEndsTheWalkThereWithWhatWasFound) {
    const std::vector<std::wstring> everything = FindProjects(tree.root(), ScopeOfOption(0), services);
    ASSERT_EQ(everything.size(), 4u);
    for (int stopAt : {1, 5}) {
        SCOPED_TRACE(stopAt);
        bool stop = false;
        services.yields = 0;
        services.atYield.clear();
        services.atYield[stopAt] = [&] { stop = true; };
        std::vector<std::wstring> found;
        ProjectSearch(services, tree.root(), ScopeOfOption(0), SearchOptions{{}, [&] { return stop; }})
            .Run([&](const std::wstring& path) { found.push_back(path); });
        EXPECT_EQ(services.yields, stopAt) << "the walk went on after the stop";
        ASSERT_LT(found.size(), everything.size());
        EXPECT_TRUE(std::equal(found.begin(), found.end(), everything.begin()));
    }
}

// The real services, recording whether the system may ask for a medium
// while a directory is read.
class ErrorModeServices final : public test::ForwardingServices {
public:
    bool ReadDirectory(const std::wstring& directory, std::vector<DirectoryEntry>& entries) override {
        failedCriticalErrors.push_back((GetThreadErrorMode() & SEM_FAILCRITICALERRORS) != 0);
        return ForwardingServices::ReadDirectory(directory, entries);
    }
    std::vector<bool> failedCriticalErrors;
};

TEST_F(ProjectSearchTest, NoDirectoryIsReadWithTheSystemsNoDiskBoxAllowed) {
    const DWORD before = GetThreadErrorMode();
    ErrorModeServices guarded;
    EXPECT_EQ(FindProjects(tree.root(), ScopeOfOption(0), guarded).size(), 4u);
    ASSERT_FALSE(guarded.failedCriticalErrors.empty());
    EXPECT_EQ(std::count(guarded.failedCriticalErrors.begin(), guarded.failedCriticalErrors.end(), false), 0);
    EXPECT_EQ(GetThreadErrorMode(), before);  // given back after each read
}

}  // namespace
}  // namespace lumbrel

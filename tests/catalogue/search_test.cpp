// The refresh over a real tree: content and order by scope, the directories
// that are never searched, the files that are never listed, the disabling of
// the scope frame and the directory and drive lists, and the status texts.
#include <gtest/gtest.h>

#include <set>

#include "catalogue/catalogue_fixture.h"
#include "catalogue/walk_order.h"
#include "toolkit/paths.h"

namespace lumbrel {
namespace {

class SearchTest : public test::CatalogueFixture {
protected:
    SearchTest() {
        for (const wchar_t* file :
             {L"top.VBP", L"hidden.VBP", L"notes.txt", L"Alpha\\a1.VBP", L"Alpha\\readme.txt",
              L"Alpha\\Deep\\d1.vbp", L"Alpha\\Deep\\Deeper\\x.VBP", L"beta\\B1.Vbp", L"beta\\second.VBP",
              L"Secret\\s.VBP", L"Secret\\Inner\\i.VBP", L"ver1.2\\v.VBP", L"ver1.2\\Sub\\w.VBP",
              L".git\\g.VBP"}) {
            tree.MakeFile(file);
        }
        tree.MakeDir(L"Empty");
        SetFileAttributesW(tree.Path(L"hidden.VBP").c_str(), FILE_ATTRIBUTE_HIDDEN);
        SetFileAttributesW(tree.Path(L"Secret").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
        // Dir1 shows a directory without the final backslash.
        shownDirectory = tree.root().substr(0, tree.root().size() - 1);
    }
    ~SearchTest() override { SetFileAttributesW(tree.Path(L"Secret").c_str(), FILE_ATTRIBUTE_DIRECTORY); }

    std::vector<std::wstring> Absolute(const std::vector<std::wstring>& relative) const {
        std::vector<std::wstring> paths;
        for (const auto& path : relative) paths.push_back(tree.root() + path);
        return paths;
    }
};

struct ScopeCase {
    int scope;
    std::vector<std::wstring> expected;  // relative to the base, in any order
    bool yields;
};

TEST_F(SearchTest, ScopeDecidesWhichLevelsAreListedInPreOrder) {
    const std::vector<ScopeCase> cases = {
        {0,
         {L"top.VBP", L"Alpha\\a1.VBP", L"Alpha\\Deep\\d1.vbp", L"Alpha\\Deep\\Deeper\\x.VBP",
          L"beta\\B1.Vbp", L"beta\\second.VBP", L"Secret\\s.VBP", L"Secret\\Inner\\i.VBP", L"ver1.2\\v.VBP",
          L"ver1.2\\Sub\\w.VBP"},
         true},
        {1,
         {L"top.VBP", L"Alpha\\a1.VBP", L"beta\\B1.Vbp", L"beta\\second.VBP", L"Secret\\s.VBP",
          L"ver1.2\\v.VBP"},
         true},
        {2, {L"top.VBP"}, false},
        {-1, {L"top.VBP"}, false},  // no button on: no subdirectory
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.scope);
        SetScopeQuietly(c.scope);
        const auto expected = test::InWalkOrder(c.expected, tree.root());
        auto paths = Absolute(expected);
        paths.emplace_back();
        for (int run = 0; run < 2; ++run) {  // a second refresh gives the same
            services.yields = 0;
            catalogue->RefreshProjectList();
            EXPECT_EQ(Entries(), expected);
            EXPECT_EQ(catalogue->ProjectPaths(), paths);
            EXPECT_EQ(catalogue->BaseLength(), static_cast<int>(tree.root().size()));
            EXPECT_EQ(StatusText(), std::to_wstring(expected.size()) + L"個のVBPﾌｧｲﾙ");
            EXPECT_EQ(services.yields > 0, c.yields);
        }
    }
}

TEST_F(SearchTest, EmptyOrMissingDirectoryGivesEmptyCatalogue) {
    for (const std::wstring& directory : {tree.Path(L"Empty"), tree.Path(L"missing")}) {
        SCOPED_TRACE(directory);
        for (int scope : {0, 2}) {
            SetScopeQuietly(scope);
            catalogue->RefreshProjectList();  // leaves something behind for the next one to clear
            shownDirectory = directory;
            catalogue->RefreshProjectList();
            EXPECT_EQ(list.Count(), 0);
            EXPECT_EQ(catalogue->ProjectPaths(), std::vector<std::wstring>{L""});
            EXPECT_EQ(StatusText(), L"0個のVBPﾌｧｲﾙ");
            EXPECT_TRUE(frame.view().IsEnabled());
            shownDirectory = tree.root();
        }
    }
}

TEST_F(SearchTest, DirectoryRemovedDuringTheWalkAddsNothing) {
    SetScopeQuietly(0);
    services.atYield[1] = [this] { test::RemoveTree(tree.Path(L"beta")); };
    catalogue->RefreshProjectList();
    const auto expected = test::InWalkOrder(
        {L"top.VBP", L"Alpha\\a1.VBP", L"Alpha\\Deep\\d1.vbp", L"Alpha\\Deep\\Deeper\\x.VBP",
         L"Secret\\s.VBP", L"Secret\\Inner\\i.VBP", L"ver1.2\\v.VBP", L"ver1.2\\Sub\\w.VBP"},
        tree.root());
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(StatusText(), L"8個のVBPﾌｧｲﾙ");
}

TEST_F(SearchTest, ScopeFrameAndListsStayDisabledUntilTheLastHolderEnds) {
    SetScopeQuietly(0);
    EnableWindow(driveList.hwnd(), FALSE);  // stays as it was before the refresh
    std::vector<std::vector<bool>> seen;
    auto record = [&] {
        seen.push_back({frame.view().IsEnabled(), directoryList.IsEnabled(), driveList.IsEnabled()});
    };
    services.atYield[1] = [&] {
        record();
        // A batch started and ended at this yield.
        locks.Disable(directoryList.hwnd());
        locks.Enable(directoryList.hwnd());
        // A click on another scope button cannot start a refresh inside this one.
        scope.Button(2).Send(BM_CLICK);
    };
    services.atYield[2] = record;
    catalogue->RefreshProjectList();
    record();
    const std::vector<std::vector<bool>> expected = {
        {false, false, false}, {false, false, false}, {true, true, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(scope.Value(), 0);
    EXPECT_EQ(list.Count(), 10);
}

TEST_F(SearchTest, ProgressTextIsThrottledAndTheCountAlwaysShows) {
    SetScopeQuietly(0);
    std::set<std::wstring> shown;
    services.onYield = [&](int) { shown.insert(StatusText()); };

    // A clock that stands still: only the first directory's text gets through.
    services.clock = 1000;
    catalogue->RefreshProjectList();
    EXPECT_EQ(shown, std::set<std::wstring>{tree.root() + L"の検索中..."});
    EXPECT_EQ(status.LastStatusTick, 1000u);
    EXPECT_EQ(StatusText(), L"10個のVBPﾌｧｲﾙ");

    // 101 ms per entry: every searched directory gets its text; the one whose
    // name begins with a dot is never searched.
    shown.clear();
    *services.clock += 101;
    services.onYield = [&](int) {
        shown.insert(StatusText());
        *services.clock += 101;
    };
    catalogue->RefreshProjectList();
    std::set<std::wstring> expected;
    for (const wchar_t* directory :
         {L"", L"Alpha\\", L"Alpha\\Deep\\", L"Alpha\\Deep\\Deeper\\", L"beta\\", L"Secret\\",
          L"Secret\\Inner\\", L"Empty\\", L"ver1.2\\", L"ver1.2\\Sub\\"}) {
        expected.insert(tree.root() + directory + L"の検索中...");
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(StatusText(), L"10個のVBPﾌｧｲﾙ");
}

class SearchYields : public test::CatalogueFixture {};

TEST_F(SearchYields, OncePerEntryThatWindowsEnumeratesForTheSubdirectoryPatternAndPerDirectory) {
    // "*." gives ".", "..", and the names without an extension: here Plain and
    // NoExt, not the project file or the text file; every directory besides.
    for (const wchar_t* file : {L"a.VBP", L"b.txt", L"NoExt", L"dot.dir\\x.VBP", L"Plain\\p.VBP"})
        tree.MakeFile(file);
    const struct {
        int scope;
        int yields;
    } cases[] = {{2, 0}, {1, 5}, {0, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        services.yields = 0;
        SetScopeQuietly(c.scope);
        catalogue->RefreshProjectList();
        EXPECT_EQ(services.yields, c.yields);
        EXPECT_EQ(list.Count(), c.scope == 2 ? 1 : 3);
    }
}

class ProjectNames : public test::CatalogueFixture {};

TEST_F(ProjectNames, OnlyOwnNamesEndingInVbpAreListedEveryFolderButDotFirstOnesSearched) {
    const struct {
        const wchar_t* file;
        bool listed;
    } cases[] = {
        {L"a.vbp", true},
        {L"B.VBP", true},
        {L"c.Vbp", true},
        {L"d.vbproj", false},   // a VB.NET project, whose short alias ends in .VBP
        {L"e.vbp.bak", false},  // likewise through its alias
        {L"f.vbpx", false},
        {L".g.vbp", false},        // hidden
        {L"h.vbp\\in.vbp", true},  // a directory named like a project is no project, but searched
        {L"Work Files\\w.vbp", true},
        {L"Work Files\\CSLog.vbproj", false},
        {L"v1.2\\v.vbp", true},
        {L"App.Client\\a.vbp", true},
        {L"Common.Lib\\sub\\c.vbp", true},
        {L"Code.old.delete\\o.vbp", true},
        {L".git\\g.vbp", false},  // the folders of tools, at any level
        {L".svn\\deep\\s.vbp", false},
        {L"Common.Lib\\.vs\\v.vbp", false},
    };
    std::vector<std::wstring> listed;
    for (const auto& c : cases) {
        tree.MakeFile(c.file);
        if (c.listed) listed.push_back(c.file);
    }
    SetFileAttributesW(tree.Path(L".g.vbp").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetScopeQuietly(0);
    catalogue->RefreshProjectList();
    const auto expected = test::InWalkOrder(listed, tree.root());
    EXPECT_EQ(Entries(), expected);
    std::vector<std::wstring> paths;
    for (const auto& path : expected) paths.push_back(tree.root() + path);
    paths.emplace_back();
    EXPECT_EQ(catalogue->ProjectPaths(), paths);
    EXPECT_EQ(StatusText(), L"9個のVBPﾌｧｲﾙ");
}

TEST_F(ProjectNames, ATreeDeeperThanMaxPathIsSearchedLikeAnyOther) {
    // Five levels of 60 characters: the deepest project's path passes 300.
    std::wstring relative;
    for (int level = 0; level < 5; ++level)
        relative += std::wstring(59, static_cast<wchar_t>(L'a' + level)) + L"\\";
    const std::wstring shallow = relative.substr(0, 120) + L"mid.vbp";
    const std::wstring deep = relative + L"deep.vbp";
    tree.MakeFile(shallow);
    tree.MakeFile(deep);
    ASSERT_GT(tree.Path(deep).size(), static_cast<size_t>(MAX_PATH));
    ASSERT_NE(GetFileAttributesW(LongPathForm(tree.Path(deep)).c_str()), INVALID_FILE_ATTRIBUTES);

    SetScopeQuietly(0);
    catalogue->RefreshProjectList();
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{shallow, deep}));
    EXPECT_EQ(catalogue->ProjectPaths(),
              (std::vector<std::wstring>{tree.Path(shallow), tree.Path(deep), L""}));
}

}  // namespace
}  // namespace lumbrel

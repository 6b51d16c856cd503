// The directory list over real directories in a temporary tree, in a real list
// box whose parent hands its notifications on as the main window does.
#include "toolkit/directory_list.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/routing_parent.h"
#include "support/spare_drive.h"
#include "support/temp_tree.h"

namespace lumbrel {
namespace {

constexpr int kDirId = 101;

std::wstring CurrentDirectory() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring current(length, L'\0');
    current.resize(GetCurrentDirectoryW(length, current.data()));
    return current;
}

// Moves the process into a directory for one test and back afterwards.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::wstring& directory) : previous_(CurrentDirectory()) {
        SetCurrentDirectoryW(directory.c_str());
    }
    ~CurrentDirectoryScope() { SetCurrentDirectoryW(previous_.c_str()); }

private:
    std::wstring previous_;
};

class DirectoryListTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.MakeDir(L"Work\\Proj\\beta");
        tree.MakeDir(L"Work\\Proj\\Alpha");
        tree.MakeDir(L"Work\\Proj\\gamma\\deeper");
        tree.MakeDir(L"Work\\Proj\\Secret");
        SetFileAttributesW(tree.Path(L"Work\\Proj\\Secret").c_str(), FILE_ATTRIBUTE_HIDDEN);
        tree.MakeFile(L"Work\\Proj\\notes.txt");
        tree.MakeDir(L"Work\\Other");
        ASSERT_TRUE(dir.Create(parent.hwnd(), kDirId, RECT{0, 0, 200, 300}));
        dir.onChange = [this] { changes.push_back(dir.Path()); };
    }

    std::vector<std::wstring> Rows() const {
        std::vector<std::wstring> rows;
        const LRESULT count = dir.view().Send(LB_GETCOUNT);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring text(static_cast<size_t>(dir.view().Send(LB_GETTEXTLEN, i)) + 1, L'\0');
            text.resize(
                static_cast<size_t>(dir.view().Send(LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
            rows.push_back(text);
        }
        return rows;
    }
    int RowOf(const std::wstring& name) const {
        const std::vector<std::wstring> rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == name) return static_cast<int>(i);
        }
        return -1;
    }
    // The temporary root as the list spells it (no trailing backslash).
    std::wstring Root() const {
        std::wstring root = tree.root();
        root.pop_back();
        return root;
    }

    test::TempTree tree;
    test::RoutingParent parent;
    DirectoryList dir;
    std::vector<std::wstring> changes;
};

TEST_F(DirectoryListTest, ShowsTheChainFromTheRootThenTheSortedSubdirectories) {
    ASSERT_TRUE(dir.SetPath(tree.Path(L"Work\\Proj")));
    const std::vector<DirectoryList::Entry>& entries = dir.Entries();
    ASSERT_GE(entries.size(), 7u);
    const size_t proj = entries.size() - 5;

    // Down from the drive's root, one level a step, every folder of the chain open.
    EXPECT_EQ(entries[0].name, tree.root().substr(0, 3));
    EXPECT_EQ(entries[0].path, tree.root().substr(0, 3));
    for (size_t i = 0; i <= proj; ++i) {
        EXPECT_EQ(entries[i].level, static_cast<int>(i));
        EXPECT_TRUE(entries[i].open) << i;
    }
    EXPECT_EQ(entries[proj - 1].name, L"Work");
    EXPECT_EQ(entries[proj].name, L"Proj");
    EXPECT_EQ(entries[proj].path, tree.Path(L"Work\\Proj"));

    // Then the subdirectories, closed, by name whatever the case; hidden ones too, files never.
    const std::vector<std::wstring> below = {L"Alpha", L"beta", L"gamma", L"Secret"};
    for (size_t i = 0; i < below.size(); ++i) {
        const DirectoryList::Entry& entry = entries[proj + 1 + i];
        EXPECT_EQ(entry.name, below[i]);
        EXPECT_EQ(entry.path, tree.Path(L"Work\\Proj\\" + below[i]));
        EXPECT_EQ(entry.level, static_cast<int>(proj) + 1);
        EXPECT_FALSE(entry.open);
    }

    // The list box holds the same names in the same order, with the current directory selected.
    const std::vector<std::wstring> rows = Rows();
    ASSERT_EQ(rows.size(), entries.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], entries[i].name);
    EXPECT_EQ(dir.view().Send(LB_GETCURSEL), static_cast<LRESULT>(proj));
}

TEST_F(DirectoryListTest, PathHasABackslashOnlyAtTheRootAndTheStoredSpelling) {
    const std::wstring drive = tree.root().substr(0, 2);
    struct Case {
        std::wstring from;  // where the list stands before
        std::wstring text;  // what it is set to
        std::wstring path;  // what Path() says after
    };
    const std::vector<Case> cases = {
        {Root(), drive + L"\\", drive + L"\\"},
        {Root(), drive + L"\\.", drive + L"\\"},
        {Root(), tree.Path(L"Work\\Proj\\"), tree.Path(L"Work\\Proj")},
        {Root(), tree.Path(L"WORK\\proj"), tree.Path(L"Work\\Proj")},
        {Root(), tree.Path(L"Work/Proj/alpha"), tree.Path(L"Work\\Proj\\Alpha")},
        // Relative texts are taken from the list's own path, not the process's.
        {tree.Path(L"Work"), L"Proj", tree.Path(L"Work\\Proj")},
        {tree.Path(L"Work\\Proj"), L"..", tree.Path(L"Work")},
        {tree.Path(L"Work\\Proj"), L"..\\Other", tree.Path(L"Work\\Other")},
        {tree.Path(L"Work\\Proj"), L"gamma\\deeper", tree.Path(L"Work\\Proj\\gamma\\deeper")},
        {tree.Path(L"Work\\Proj"), drive + L"gamma", tree.Path(L"Work\\Proj\\gamma")},
        {tree.Path(L"Work\\Proj"), L"\\", drive + L"\\"},
    };
    const std::wstring processDirectory = CurrentDirectory();
    for (const Case& c : cases) {
        ASSERT_TRUE(dir.SetPath(c.from)) << c.from;
        EXPECT_TRUE(dir.SetPath(c.text)) << c.text;
        EXPECT_EQ(dir.Path(), c.path) << c.text;
        // The chain of open folders ends at that directory.
        std::wstring lastOpen;
        for (const DirectoryList::Entry& entry : dir.Entries()) {
            if (entry.open) lastOpen = entry.path;
        }
        EXPECT_EQ(lastOpen, c.path) << c.text;
    }
    EXPECT_EQ(CurrentDirectory(), processDirectory);
}

TEST_F(DirectoryListTest, ChangeIsRaisedAtOnceAndOnlyWhenThePathChanged) {
    ASSERT_TRUE(dir.SetPath(tree.Path(L"Work")));
    changes.clear();
    EXPECT_TRUE(dir.SetPath(tree.Path(L"Work")));
    EXPECT_TRUE(dir.SetPath(tree.Path(L"work\\")));  // the same directory, spelled otherwise
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(dir.SetPath(L"Proj"));
    EXPECT_TRUE(dir.SetPath(L"Alpha"));
    // Raised inside the setter, with the new path already in place.
    EXPECT_EQ(changes,
              (std::vector<std::wstring>{tree.Path(L"Work\\Proj"), tree.Path(L"Work\\Proj\\Alpha")}));
}

TEST_F(DirectoryListTest, AMissingDirectoryOrAFileFailsAndChangesNothing) {
    ASSERT_TRUE(dir.SetPath(tree.Path(L"Work\\Proj")));
    changes.clear();
    const std::vector<std::wstring> before = Rows();
    for (const std::wstring& text : {tree.Path(L"Work\\Nowhere"), tree.Path(L"Work\\Proj\\notes.txt"),
                                     std::wstring(L"Nowhere\\Alpha"), std::wstring()}) {
        EXPECT_FALSE(dir.SetPath(text)) << text;
        EXPECT_EQ(dir.Path(), tree.Path(L"Work\\Proj"));
    }
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(changes.empty());
}

TEST_F(DirectoryListTest, ADriveThatIsNotReadyFailsAndChangesNothing) {
    // A drive letter of its own whose folder is gone: a drive that is not ready.
    tree.MakeDir(L"gone");
    test::SpareDrive gone(tree.Path(L"gone"));
    RemoveDirectoryW(tree.Path(L"gone").c_str());
    ASSERT_FALSE(gone.name().empty()) << "no spare drive letter";
    ASSERT_TRUE(dir.SetPath(tree.Path(L"Work")));
    changes.clear();
    const std::wstring lower = test::DriveName(gone.lower());
    for (const std::wstring& text :
         {gone.name(), gone.name() + L"\\", gone.name() + L"\\Work", lower + L" [DATA]"}) {
        EXPECT_FALSE(dir.SetPath(text)) << text;
    }
    EXPECT_EQ(dir.Path(), tree.Path(L"Work"));
    EXPECT_EQ(Rows().back(), L"Proj");
    EXPECT_TRUE(changes.empty());
}

TEST_F(DirectoryListTest, ADriveAloneShowsTheDirectoryTheSystemHoldsCurrentOnIt) {
    CurrentDirectoryScope inside(tree.Path(L"Work\\Proj\\gamma"));
    std::wstring lower = tree.root().substr(0, 2);
    lower[0] = static_cast<wchar_t>(towlower(lower[0]));
    for (const std::wstring& text :
         {tree.root().substr(0, 2), lower, lower + L" [DATA]", lower + L" [ﾃﾞｰﾀ]"}) {
        ASSERT_TRUE(dir.SetPath(tree.Path(L"Work")));
        changes.clear();
        EXPECT_TRUE(dir.SetPath(text)) << text;
        EXPECT_EQ(dir.Path(), tree.Path(L"Work\\Proj\\gamma")) << text;
        EXPECT_EQ(changes.size(), 1u) << text;
    }
}

TEST_F(DirectoryListTest, OpensAtTheProcessCurrentDirectoryWithoutRaisingChange) {
    CurrentDirectoryScope inside(tree.Path(L"work\\proj"));
    DirectoryList opened;
    int raised = 0;
    opened.onChange = [&] { ++raised; };
    ASSERT_TRUE(opened.Create(parent.hwnd(), kDirId + 1, RECT{0, 0, 200, 300}));
    EXPECT_EQ(opened.Path(), tree.Path(L"Work\\Proj"));
    EXPECT_EQ(opened.Entries().back().name, L"Secret");
    EXPECT_EQ(raised, 0);
}

TEST_F(DirectoryListTest, DoubleClickOrEnterOpensTheEntry) {
    struct Case {
        const wchar_t* row;
        std::wstring path;
        bool withEnter;
    };
    const std::vector<Case> cases = {
        {L"gamma", tree.Path(L"Work\\Proj\\gamma"), false},
        {L"Work", tree.Path(L"Work"), false},
        {L"beta", tree.Path(L"Work\\Proj\\beta"), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(dir.SetPath(tree.Path(L"Work\\Proj")));
        changes.clear();
        const int row = RowOf(c.row);
        ASSERT_GE(row, 0) << c.row;
        if (c.withEnter) {
            dir.view().Send(LB_SETCURSEL, static_cast<WPARAM>(row));
            MSG enter{dir.hwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
            // The dialog loop hands Enter to the list instead of pressing a button.
            EXPECT_TRUE(dir.view().Send(WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
                        DLGC_WANTMESSAGE);
            dir.view().Send(WM_KEYDOWN, VK_RETURN, 1);
        } else {
            RECT rect{};
            dir.view().Send(LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
            const LPARAM at = MAKELPARAM(rect.left + 30, (rect.top + rect.bottom) / 2);
            dir.view().Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
            dir.view().Send(WM_LBUTTONUP, 0, at);
            dir.view().Send(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            dir.view().Send(WM_LBUTTONUP, 0, at);
        }
        EXPECT_EQ(dir.Path(), c.path) << c.row;
        EXPECT_EQ(changes, std::vector<std::wstring>{c.path}) << c.row;
    }
}

TEST_F(DirectoryListTest, RowsGrowWithTheFont) {
    const LRESULT small = dir.view().Send(LB_GETITEMHEIGHT);
    LOGFONTW big{};
    big.lfHeight = -40;
    big.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectW(&big);
    dir.view().SetFont(font);
    EXPECT_GE(dir.view().Send(LB_GETITEMHEIGHT), 40);
    EXPECT_GT(dir.view().Send(LB_GETITEMHEIGHT), small);
    dir.view().SetFont(nullptr);
    DeleteObject(font);
}

}  // namespace
}  // namespace lumbrel

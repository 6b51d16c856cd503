// The search for project files, apart from any window: given a base directory
// and a scope, it produces the full paths of the project files in depth-first
// pre-order (each directory's own files, then its subdirectories in the order
// the file system gives them). It yields through the services while it walks
// subdirectories, so a window stays live and tests can act at the n-th yield;
// a console program gives services whose yield does what it needs.
// Every subdirectory is searched but those whose names begin with a dot (the
// folders of tools: .git, .svn, .vs) and those the options exclude.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/search_scope.h"
#include "toolkit/paths.h"
#include "toolkit/services.h"

namespace lumbrel {

struct SearchOptions {
    // Folder names that are neither listed nor searched, at any level below
    // the base: "*" and "?" stand for any characters and any one character,
    // letter case aside.
    std::vector<std::wstring> excludedFolders;
    // Asked at each yield; once it answers true the walk ends there, and what
    // was found so far is all that is found.
    std::function<bool()> stopRequested;
};

// Whether a folder's name matches a pattern of SearchOptions::excludedFolders.
bool MatchesFolderPattern(const std::wstring& name, const std::wstring& pattern);

class ProjectSearch {
public:
    // Called with each project file's full path, in order, as soon as it is found.
    using FoundHandler = std::function<void(const std::wstring& fullPath)>;
    // Called with a directory's path (ending with a backslash) just before its
    // subdirectories are looked for: the moment for a progress text.
    using SearchingHandler = std::function<void(const std::wstring& directory)>;

    ProjectSearch(Services& services, const std::wstring& baseDirectory, SearchScope scope,
                  SearchOptions options = {});

    // The base directory with its final backslash (one only, at a drive's root):
    // every full path begins with it.
    const std::wstring& Base() const noexcept { return base_; }

    // Walks the tree once. The handlers run on this thread, between yields.
    void Run(const FoundHandler& onFound, const SearchingHandler& onSearching = {});

private:
    // A directory on the current descent chain, identified only when a link
    // below it makes that worth a system call.
    struct Ancestor {
        std::wstring path;
        bool identified = false;
        std::optional<FileIdentity> identity;
    };

    // Reports directory's project files and, levels deep, those below it;
    // belowLink when a link lies on the way from the base to directory.
    void Search(const std::wstring& directory, int levels, bool belowLink);
    bool IsOnDescentChain(const std::wstring& directory);
    bool IsSearched(const DirectoryEntry& entry) const;
    // Yields, and true when the walk is to end here.
    bool YieldAndCheckStop();

    Services& services_;
    std::wstring base_;
    SearchScope scope_;
    SearchOptions options_;
    bool stopped_ = false;
    const FoundHandler* onFound_ = nullptr;
    const SearchingHandler* onSearching_ = nullptr;
    std::vector<Ancestor> descent_;
    std::vector<DirectoryEntry> entries_;  // the last read, its storage kept for the next
};

// The full paths of the project files below baseDirectory by scope, in order.
std::vector<std::wstring> FindProjects(const std::wstring& baseDirectory, SearchScope scope,
                                       Services& services,
                                       const ProjectSearch::SearchingHandler& onSearching = {});

}  // namespace lumbrel

#include "catalogue/project_search.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "toolkit/error_mode.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

// By the entry's own name: a "*.VBP" pattern also matches names whose short
// alias ends so, such as CSLog.vbproj (CSLOG~1.VBP), which are no projects.
bool IsProjectFile(const DirectoryEntry& entry) {
    constexpr std::uint32_t rejected =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (entry.attributes & rejected) return false;
    constexpr std::wstring_view extension = L".vbp";
    const std::wstring& name = entry.name;
    if (name.size() < extension.size()) return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        const wchar_t c = name[name.size() - extension.size() + i];
        if ((c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c) != extension[i]) return false;
    }
    return true;
}

bool IsSelfOrParent(const std::wstring& name) {
    return name == L"." || name == L"..";
}

// The entries the walk yields for: those a "*." pattern gave on Windows ("."
// and "..", and the names without a dot), as it always has, and every
// directory, which it now looks at whatever its name.
bool YieldsFor(const DirectoryEntry& entry) {
    return IsSelfOrParent(entry.name) || entry.name.find(L'.') == std::wstring::npos ||
           (entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Uppercase(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

bool MatchesFolderPattern(const std::wstring& name, const std::wstring& pattern) {
    const std::wstring text = Uppercase(name);
    const std::wstring wild = Uppercase(pattern);
    // The classic walk: on a mismatch, let the last "*" take one more character.
    size_t t = 0, w = 0;
    size_t starAt = std::wstring::npos, resumeAt = 0;
    while (t < text.size()) {
        if (w < wild.size() && (wild[w] == L'?' || wild[w] == text[t])) {
            ++t;
            ++w;
        } else if (w < wild.size() && wild[w] == L'*') {
            starAt = w++;
            resumeAt = t;
        } else if (starAt != std::wstring::npos) {
            w = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (w < wild.size() && wild[w] == L'*') ++w;
    return w == wild.size();
}

ProjectSearch::ProjectSearch(Services& services, const std::wstring& baseDirectory, SearchScope scope,
                             SearchOptions options)
    : services_(services),
      base_(WithTrailingBackslash(baseDirectory)),
      scope_(scope),
      options_(std::move(options)) {}

bool ProjectSearch::IsSearched(const DirectoryEntry& entry) const {
    if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || entry.name.empty()) return false;
    // "." and ".." among them.
    if (entry.name.front() == L'.') return false;
    for (const std::wstring& pattern : options_.excludedFolders) {
        if (MatchesFolderPattern(entry.name, pattern)) return false;
    }
    return true;
}

bool ProjectSearch::YieldAndCheckStop() {
    services_.YieldToMessageLoop();
    if (options_.stopRequested && options_.stopRequested()) stopped_ = true;
    return stopped_;
}

void ProjectSearch::Run(const FoundHandler& onFound, const SearchingHandler& onSearching) {
    onFound_ = &onFound;
    onSearching_ = &onSearching;
    stopped_ = false;
    descent_.assign(1, Ancestor{base_, false, std::nullopt});
    Search(base_, scope_.depth, false);
    descent_.clear();
    onFound_ = nullptr;
    onSearching_ = nullptr;
}

void ProjectSearch::Search(const std::wstring& directory, int levels, bool belowLink) {
    // One read gives both the directory's own project files and its
    // subdirectories; it is over before anything is reported or yielded, so
    // no enumeration stays open while a subdirectory is visited.
    {
        // A drive that is not ready (a link into an empty removable drive)
        // fails the read instead of stopping the search on a system box.
        FailCriticalErrors noMediumBox;
        services_.ReadDirectory(directory, entries_);
    }

    for (const DirectoryEntry& entry : entries_) {
        if (IsProjectFile(entry) && *onFound_) (*onFound_)(directory + entry.name);
    }
    if (levels <= 0) return;  // nothing below is searched, and nothing yields

    if (*onSearching_) (*onSearching_)(directory);
    struct Subdirectory {
        std::wstring name;
        bool isLink = false;
    };
    // Taken out before the first visit, which reads into the same storage.
    std::vector<Subdirectory> subdirectories;
    for (const DirectoryEntry& entry : entries_) {
        if (!YieldsFor(entry)) continue;
        if (IsSearched(entry)) {
            subdirectories.push_back({entry.name, (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
        }
        if (YieldAndCheckStop()) return;
    }

    const int below = levels == kAllLevels ? levels : levels - 1;
    for (const Subdirectory& subdirectory : subdirectories) {
        const std::wstring path = WithTrailingBackslash(directory + subdirectory.name);
        // Only a link can lead back up the chain, and below one a plain
        // directory can too (a link to the base's parent holds the base);
        // elsewhere plain directories cost no check.
        const bool throughLink = belowLink || subdirectory.isLink;
        if (throughLink && IsOnDescentChain(path)) continue;
        descent_.push_back(Ancestor{path, false, std::nullopt});
        Search(path, below, throughLink);
        descent_.pop_back();
        if (stopped_) return;
    }
}

bool ProjectSearch::IsOnDescentChain(const std::wstring& directory) {
    const std::optional<FileIdentity> identity = IdentifyFile(directory);
    if (!identity) return false;
    for (Ancestor& ancestor : descent_) {
        if (!ancestor.identified) {
            ancestor.identity = IdentifyFile(ancestor.path);
            ancestor.identified = true;
        }
        if (ancestor.identity == identity) return true;
    }
    return false;
}

std::vector<std::wstring> FindProjects(const std::wstring& baseDirectory, SearchScope scope,
                                       Services& services,
                                       const ProjectSearch::SearchingHandler& onSearching) {
    std::vector<std::wstring> paths;
    ProjectSearch(services, baseDirectory, scope)
        .Run([&paths](const std::wstring& path) { paths.push_back(path); }, onSearching);
    return paths;
}

}  // namespace lumbrel

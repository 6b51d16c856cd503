#include "catalogue/project_search.h"

#include <windows.h>

#include <iterator>

#include "catalogue/trim_at_null.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

constexpr wchar_t kProjectPattern[] = L"*.VBP";

}  // namespace

ProjectSearch::ProjectSearch(Services& services, const std::wstring& baseDirectory, SearchScope scope)
    : services_(services), base_(WithTrailingBackslash(baseDirectory)), scope_(scope) {}

void ProjectSearch::Run(const FoundHandler& onFound, const SearchingHandler& onSearching) {
    onFound_ = &onFound;
    onSearching_ = &onSearching;
    descent_.assign(1, Ancestor{base_, false, std::nullopt});
    ListProjects(base_);
    SearchSubdirectories(base_, scope_.depth);
    descent_.clear();
    onFound_ = nullptr;
    onSearching_ = nullptr;
}

void ProjectSearch::ListProjects(const std::wstring& directory) {
    // The shared enumeration never yields here, so two listings cannot interleave.
    for (std::wstring name = services_.FindFirstName(directory + kProjectPattern); !name.empty();
         name = services_.FindNextName()) {
        if (*onFound_) (*onFound_)(directory + name);
    }
}

void ProjectSearch::SearchSubdirectories(const std::wstring& path, int levels) {
    if (levels <= 0) return;
    if (*onSearching_) (*onSearching_)(path);

    struct Subdirectory {
        std::wstring name;
        bool isLink = false;
    };
    std::vector<Subdirectory> subdirectories;
    {
        WIN32_FIND_DATAW entry;
        FindHandle find(FindFirstFileW((path + L"*.").c_str(), &entry));
        if (find) {
            do {
                const std::wstring name =
                    TrimAtNull(std::wstring(entry.cFileName, std::size(entry.cFileName)));
                // "*." is meant to match only names without an extension, but Wine
                // matches every name. An entry with a dot other than "." and ".."
                // is one that Windows would not have returned: it is neither
                // searched nor yielded for, so the walk is the same on both.
                const bool selfOrParent = name == L"." || name == L"..";
                if (!selfOrParent && name.find(L'.') != std::wstring::npos) continue;
                // The directory bit comes from the enumeration itself: an entry
                // that vanished meanwhile is then never taken for a directory.
                if (!selfOrParent && !name.empty() && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    subdirectories.push_back(
                        {name, (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
                }
                services_.YieldToMessageLoop();
            } while (FindNextFileW(find.get(), &entry));
        }
        // Closed here, before any subdirectory is visited: at most one is open.
    }

    for (const Subdirectory& subdirectory : subdirectories) {
        const std::wstring subdirectoryPath = WithTrailingBackslash(path + subdirectory.name);
        // Only a link can lead back up the chain; plain directories cost no check.
        if (subdirectory.isLink && IsOnDescentChain(subdirectoryPath)) continue;
        ListProjects(subdirectoryPath);
        if (levels > 1) {
            descent_.push_back(Ancestor{subdirectoryPath, false, std::nullopt});
            SearchSubdirectories(subdirectoryPath, levels == kAllLevels ? levels : levels - 1);
            descent_.pop_back();
        }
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

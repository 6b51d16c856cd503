#include "catalogue/project_catalogue.h"

#include <windows.h>

#include <iterator>
#include <utility>

#include "catalogue/list_sizing.h"
#include "catalogue/trim_at_null.h"
#include "toolkit/handles.h"

namespace lumbrel {

namespace {

std::wstring WithBackslash(std::wstring path) {
    // At a drive's root the path already ends with one.
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path;
}

}  // namespace

ProjectCatalogue::ProjectCatalogue(CatalogueControls controls, Services& services, DisableLocks& locks,
                                   const bool& windowReady)
    : controls_(std::move(controls)), services_(services), locks_(locks), windowReady_(windowReady) {}

void ProjectCatalogue::RefreshProjectList() {
    ListBox& list = controls_.list;
    list.Clear();
    projectPaths_.assign(1, std::wstring());
    {
        DisabledDuringRun disabled(locks_, {controls_.scopeFrame.hwnd(), controls_.driveList.hwnd(),
                                            controls_.directoryList.hwnd()});
        const std::wstring base =
            WithBackslash(controls_.shownDirectory ? controls_.shownDirectory() : std::wstring());
        baseLength_ = static_cast<int>(base.size());
        list.SetRedraw(false);
        ListProjects(base);
        // A refresh run nested at a yield of another walks a chain of its own.
        std::vector<Ancestor> outerDescent = std::exchange(descent_, {});
        switch (controls_.scope.Value()) {
            case 0:
                SearchSubdirectories(base, true);
                break;
            case 1:
                SearchSubdirectories(base, false);
                break;
            default:
                break;
        }
        descent_ = std::move(outerDescent);
        FitHorizontalExtent(list);
        list.SetRedraw(true);
    }
    controls_.status.SetStatusText(std::to_wstring(list.Count()) + kCountSuffix);
}

void ProjectCatalogue::ListProjects(const std::wstring& directory) {
    // The shared enumeration never yields here, so two listings cannot interleave.
    for (std::wstring name = services_.FindFirstName(directory + kProjectPattern); !name.empty();
         name = services_.FindNextName()) {
        projectPaths_.back() = directory + name;
        projectPaths_.emplace_back();
        controls_.list.Add(EntryText(projectPaths_[projectPaths_.size() - 2]));
    }
}

std::wstring ProjectCatalogue::EntryText(const std::wstring& fullPath) const {
    if (controls_.absolutePaths.Value()) return fullPath;
    const size_t cut = static_cast<size_t>(baseLength_);
    return cut < fullPath.size() ? fullPath.substr(cut) : std::wstring();
}

void ProjectCatalogue::SearchSubdirectories(const std::wstring& path, bool recurse) {
    const bool outermost = descent_.empty();
    if (outermost) descent_.push_back(Ancestor{path, false, std::nullopt});

    controls_.status.SetStatusText(path + kSearchingSuffix, kSearchStatusIntervalMs);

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
        const std::wstring subdirectoryPath = WithBackslash(path + subdirectory.name);
        // Only a link can lead back up the chain; plain directories cost no check.
        if (subdirectory.isLink && IsOnDescentChain(subdirectoryPath)) continue;
        ListProjects(subdirectoryPath);
        if (recurse) {
            descent_.push_back(Ancestor{subdirectoryPath, false, std::nullopt});
            SearchSubdirectories(subdirectoryPath, recurse);
            descent_.pop_back();
        }
    }

    if (outermost) descent_.clear();
}

bool ProjectCatalogue::IsOnDescentChain(const std::wstring& directory) {
    const std::optional<DirectoryIdentity> identity = IdentifyDirectory(directory);
    if (!identity) return false;
    for (Ancestor& ancestor : descent_) {
        if (!ancestor.identified) {
            ancestor.identity = IdentifyDirectory(ancestor.path);
            ancestor.identified = true;
        }
        if (ancestor.identity == identity) return true;
    }
    return false;
}

void ProjectCatalogue::ApplyDisplayMode() {
    ListBox& list = controls_.list;
    if (!windowReady_ || list.Count() == 0) return;
    const int count = list.Count();
    list.SetRedraw(false);
    for (int i = 0; i < count && static_cast<size_t>(i) + 1 < projectPaths_.size(); ++i) {
        list.SetText(i, EntryText(projectPaths_[static_cast<size_t>(i)]));
    }
    FitHorizontalExtent(list);
    list.SetRedraw(true);
}

}  // namespace lumbrel

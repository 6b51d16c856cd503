#include "catalogue/project_catalogue.h"

#include <windows.h>

#include <utility>

#include "catalogue/list_sizing.h"
#include "catalogue/project_search.h"

namespace lumbrel {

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
        ProjectSearch search(services_,
                             controls_.shownDirectory ? controls_.shownDirectory() : std::wstring(),
                             ScopeOfOption(controls_.scope.Value()));
        baseLength_ = static_cast<int>(search.Base().size());
        list.SetRedraw(false);
        search.Run([this](const std::wstring& fullPath) { AddProject(fullPath); },
                   [this](const std::wstring& directory) {
                       controls_.status.SetStatusText(directory + kSearchingSuffix, kSearchStatusIntervalMs);
                   });
        FitHorizontalExtent(list);
        list.SetRedraw(true);
    }
    controls_.status.SetStatusText(std::to_wstring(list.Count()) + kCountSuffix);
}

void ProjectCatalogue::AddProject(const std::wstring& fullPath) {
    // Path first, then entry: at every yield each stored path has its entry.
    projectPaths_.back() = fullPath;
    projectPaths_.emplace_back();
    controls_.list.Add(EntryText(fullPath));
}

std::wstring ProjectCatalogue::EntryText(const std::wstring& fullPath) const {
    if (controls_.absolutePaths.Value()) return fullPath;
    const size_t cut = static_cast<size_t>(baseLength_);
    return cut < fullPath.size() ? fullPath.substr(cut) : std::wstring();
}

void ProjectCatalogue::ApplyDisplayMode() {
    ListBox& list = controls_.list;
    if (!windowReady_ || list.Count() == 0) return;
    list.SetRedraw(false);
    list.ReplaceTexts([this](int i) {
        // Every entry has its path; the guard only keeps a broken pairing from reading past the end.
        const size_t index = static_cast<size_t>(i);
        return index + 1 < projectPaths_.size() ? EntryText(projectPaths_[index]) : std::wstring();
    });
    FitHorizontalExtent(list);
    list.SetRedraw(true);
}

}  // namespace lumbrel

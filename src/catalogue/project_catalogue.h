// The project catalogue: what the project search finds for the directory that
// Dir1 shows and the selected scope, listed in lstMenu in the search's order,
// with the full path behind every entry kept in ProjectPaths.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/check_box.h"
#include "toolkit/disable_locks.h"
#include "toolkit/list_box.h"
#include "toolkit/option_group.h"
#include "toolkit/services.h"
#include "toolkit/status_line.h"
#include "toolkit/window.h"

namespace lumbrel {

// The controls the catalogue works on. Of Dir1 it needs the enabled state and
// the path it shows; of Drive1 only the enabled state.
struct CatalogueControls {
    ListBox& list;            // lstMenu
    Window directoryList;     // Dir1
    Window driveList;         // Drive1
    Window scopeFrame;        // fraSearchOption
    OptionGroup& scope;       // optSearch(0..2)
    CheckBox& absolutePaths;  // chkABSPath
    StatusLine& status;
    std::function<std::wstring()> shownDirectory;  // the path Dir1 shows
};

inline constexpr wchar_t kSearchingSuffix[] = L"の検索中...";
inline constexpr wchar_t kCountSuffix[] = L"個のVBPﾌｧｲﾙ";
inline constexpr std::uint32_t kSearchStatusIntervalMs = 100;

class ProjectCatalogue {
public:
    // Made once the controls' windows exist: it keeps views of them.
    ProjectCatalogue(CatalogueControls controls, Services& services, DisableLocks& locks,
                     const bool& windowReady);

    // Rebuilds lstMenu, ProjectPaths and BaseLength from Dir1's directory, the
    // selected scope and chkABSPath through a ProjectSearch, and shows the
    // search's progress and then the count in the status line.
    void RefreshProjectList();
    // Rewrites every entry for chkABSPath's current state; nothing before the
    // start-up has ended or while the list is empty.
    void ApplyDisplayMode();

    // Element i is the full path behind entry i; one empty element trails.
    const std::vector<std::wstring>& ProjectPaths() const noexcept { return projectPaths_; }
    // The length of the base directory path with its final backslash.
    int BaseLength() const noexcept { return baseLength_; }

private:
    void AddProject(const std::wstring& fullPath);
    std::wstring EntryText(const std::wstring& fullPath) const;

    CatalogueControls controls_;
    Services& services_;
    DisableLocks& locks_;
    const bool& windowReady_;

    std::vector<std::wstring> projectPaths_{std::wstring()};
    int baseLength_ = 0;
};

}  // namespace lumbrel

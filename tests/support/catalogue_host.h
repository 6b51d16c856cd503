// The controls a ProjectCatalogue works on, as real windows in a hidden parent
// that hands their notifications back to them: lstMenu, stand-ins for Dir1 and
// Drive1 (only their enabled state matters to the catalogue), the scope buttons
// in their frame, the check box and the status line, with the catalogue over them.
// Shared by the catalogue and batch fixtures and the catalogue bench.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "catalogue/project_catalogue.h"
#include "support/routing_parent.h"
#include "toolkit/check_box.h"
#include "toolkit/disable_locks.h"
#include "toolkit/frame.h"
#include "toolkit/list_box.h"
#include "toolkit/option_group.h"
#include "toolkit/services.h"
#include "toolkit/status_bar.h"
#include "toolkit/status_line.h"
#include "toolkit/window.h"

namespace lumbrel::test {

class CatalogueHost {
public:
    // The services and the shown directory are read for as long as the host lives.
    CatalogueHost(Services& services, std::function<std::wstring()> shownDirectory);
    CatalogueHost(const CatalogueHost&) = delete;
    CatalogueHost& operator=(const CatalogueHost&) = delete;

    // Selects the scope, or sets the check box, without a click running a refresh.
    void SetScopeQuietly(int index);
    void SetAbsoluteQuietly(bool on);

    RoutingParent parent;
    DisableLocks locks;
    bool windowReady = true;
    ListBox list;
    Window directoryList;
    Window driveList;
    Frame frame;
    OptionGroup scope;
    CheckBox absolutePaths;
    StatusBar bar;
    StatusLine status;
    std::unique_ptr<ProjectCatalogue> catalogue;
};

}  // namespace lumbrel::test

// Disabling that nests: a search and a batch each disable the controls they must
// keep still, and either may run inside the other at a yield. A control is
// enabled again only when the last operation that disabled it ends, and then
// only if it was enabled before the first one began (a build button that the
// start-up disabled for a missing builder stays disabled).
#pragma once

#include <windows.h>

#include <map>

namespace lumbrel {

class DisableLocks {
public:
    // The first holder remembers whether the control was enabled, then disables it.
    void Disable(HWND control);
    // The last holder restores the remembered state; without a holder it does nothing.
    void Enable(HWND control);

    // How many operations currently hold the control disabled.
    int Holders(HWND control) const;

private:
    struct Lock {
        int holders = 0;
        bool wasEnabled = false;
    };
    std::map<HWND, Lock> locks_;
};

}  // namespace lumbrel

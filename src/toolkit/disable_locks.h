// Disabling that nests: a search and a batch each disable the controls they must
// keep still, and either may run inside the other at a yield. A control is
// enabled again only when the last operation that disabled it ends, and then
// only if it was enabled before the first one began (a build button that the
// start-up disabled for a missing builder stays disabled).
//
// A control that holds the focus hands it on before it is disabled (see
// focus.h); when the last operation ends, the focus goes back to where it
// was, unless the user has moved it meanwhile.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <map>
#include <vector>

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
    HWND focusBack_ = nullptr;     // where the focus was when the first control took it away
    HWND focusMovedTo_ = nullptr;  // where it was put last
};

// Holds the controls of one operation disabled through the locks for as long
// as it lives: disabled in the order given when made, enabled again in that
// same order when it goes, on every path out of the operation.
class DisabledDuringRun {
public:
    DisabledDuringRun(DisableLocks& locks, std::initializer_list<HWND> controls);
    ~DisabledDuringRun();
    DisabledDuringRun(const DisabledDuringRun&) = delete;
    DisabledDuringRun& operator=(const DisabledDuringRun&) = delete;

private:
    DisableLocks& locks_;
    std::vector<HWND> controls_;
};

// Sets a flag for as long as it lives and clears it when it goes, so that an
// operation's "running" state ends with it on every path.
class FlagDuringRun {
public:
    explicit FlagDuringRun(bool& flag) noexcept : flag_(flag) { flag_ = true; }
    ~FlagDuringRun() { flag_ = false; }
    FlagDuringRun(const FlagDuringRun&) = delete;
    FlagDuringRun& operator=(const FlagDuringRun&) = delete;

private:
    bool& flag_;
};

}  // namespace lumbrel

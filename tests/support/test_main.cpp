// The main of every test program: common controls registered once, then GoogleTest.
#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Under Wine a short test program that has loaded the X11 display driver
    // (the common controls do) and returns from main sometimes dies of a
    // segmentation fault in the process's teardown, after every test passed:
    // about one run in fifty under load, also for programs whose tests make
    // no window at all. Nothing of ours needs that teardown (every test cleans
    // up after itself), so the program ends here once its output is out.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}

// The control IDs of frmLumbrel. Automation, accessibility tools and the
// end-to-end tests address each control by these numbers, so they never change.
// None is IDOK (1) or IDCANCEL (2): the dialog manager sends those for Enter
// and Escape, which must press no button.
#pragma once

namespace lumbrel::control_id {

inline constexpr int kDir1 = 1001;
inline constexpr int kLstMenu = 1002;
inline constexpr int kDrive1 = 1003;
inline constexpr int kOptInitialDir0 = 1004;
inline constexpr int kOptInitialDir1 = 1005;
inline constexpr int kCommand1 = 1006;
inline constexpr int kOptSearch0 = 1007;
inline constexpr int kOptSearch1 = 1008;
inline constexpr int kOptSearch2 = 1009;
inline constexpr int kChkABSPath = 1010;
inline constexpr int kCmdSelectAll = 1011;
inline constexpr int kCmdReleaseAll = 1012;
inline constexpr int kCmdExec32 = 1013;
inline constexpr int kCmdExec16 = 1014;
inline constexpr int kCmdStop = 1015;
inline constexpr int kCmdEnd = 1016;
inline constexpr int kLblDir1 = 1017;
inline constexpr int kLabel2 = 1018;
inline constexpr int kLblDrive1 = 1019;
inline constexpr int kStatusBar = 1020;
inline constexpr int kFraSearchOption = 1021;
inline constexpr int kFrame1 = 1022;
inline constexpr int kFrame2 = 1023;
inline constexpr int kFrame3 = 1024;

// The batch's items in the window's system menu. The system keeps the low four
// bits of a system command for itself, so these keep them zero, and stay
// below the system's own commands (0xF000 and up).
inline constexpr int kMenuOpenBuildLog = 0x1010;
inline constexpr int kMenuCaptureErrors = 0x1020;
inline constexpr int kMenuBuildOrder = 0x1030;
inline constexpr int kMenuSkipUpToDate = 0x1040;
inline constexpr int kMenuEndOnDialog = 0x1050;
inline constexpr int kMenuCheckReferences = 0x1060;
inline constexpr int kMenuOpenTimeline = 0x1070;
// The items of the builders-at-once submenu: one for each count n, at
// kMenuParallelBuilds + 16 * n (1 to 16).
inline constexpr int kMenuParallelBuilds = 0x1100;
inline constexpr int MenuParallelBuilds(int builders) {
    return kMenuParallelBuilds + 16 * builders;
}

}  // namespace lumbrel::control_id

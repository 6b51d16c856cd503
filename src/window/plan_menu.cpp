// The build plan's items of the window's system menu: the dependency order,
// the up-to-date rule, the check of references against what was built and the
// number of builders at once. Each changes the
// settings record, which the shut-down saves.
#include <windows.h>

#include <array>
#include <string>

#include "plan/build_plan.h"
#include "window/main_window.h"

namespace lumbrel {

namespace {

constexpr wchar_t kBuildOrderItem[] = L"依存関係の順にﾋﾞﾙﾄﾞする(&D)";
constexpr wchar_t kSkipUpToDateItem[] = L"最新のﾌﾟﾛｼﾞｪｸﾄはﾋﾞﾙﾄﾞしない(&U)";
constexpr wchar_t kCheckReferencesItem[] = L"参照を出力と照合する(&R)";
constexpr wchar_t kParallelBuildsItem[] = L"同時にﾋﾞﾙﾄﾞする数(&P)";
constexpr std::array<int, 4> kOfferedParallelBuilds = {1, 2, 4, 8};

void ShowChecked(HMENU menu, int item, bool on) {
    CheckMenuItem(menu, static_cast<UINT>(item), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

std::wstring CountText(int builders) {
    return (builders < 10 ? L"&" : L"") + std::to_wstring(builders);
}

// The count's radio item, placed among the others by its value.
void AddCountItem(HMENU menu, int builders) {
    const int count = GetMenuItemCount(menu);
    int before = 0;
    while (before < count &&
           static_cast<int>(GetMenuItemID(menu, before)) < control_id::MenuParallelBuilds(builders)) {
        ++before;
    }
    const std::wstring text = CountText(builders);
    InsertMenuW(menu, static_cast<UINT>(before), MF_BYPOSITION | MF_STRING,
                static_cast<UINT_PTR>(control_id::MenuParallelBuilds(builders)), text.c_str());
}

}  // namespace

void MainWindow::AddPlanMenuItems(HMENU systemMenu) {
    AppendMenuW(systemMenu, MF_STRING, control_id::kMenuBuildOrder, kBuildOrderItem);
    AppendMenuW(systemMenu, MF_STRING, control_id::kMenuSkipUpToDate, kSkipUpToDateItem);
    AppendMenuW(systemMenu, MF_STRING, control_id::kMenuCheckReferences, kCheckReferencesItem);
    parallelBuildsMenu_ = CreatePopupMenu();
    for (int builders : kOfferedParallelBuilds) AddCountItem(parallelBuildsMenu_, builders);
    AppendMenuW(systemMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(parallelBuildsMenu_), kParallelBuildsItem);
}

void MainWindow::ShowPlanSettings() {
    const HMENU menu = GetSystemMenu(hwnd_, FALSE);
    ShowChecked(menu, control_id::kMenuBuildOrder, ProgramSettings.iBuildOrder != 0);
    ShowChecked(menu, control_id::kMenuSkipUpToDate, ProgramSettings.iSkipUpToDate != 0);
    ShowChecked(menu, control_id::kMenuCheckReferences, ProgramSettings.iCheckReferences != 0);
    // The references are checked wherever the batch reads the project files:
    // in the list's order too, with the up-to-date rule or more than one builder.
    // Where it reads none (the batch as it always was) the item would do nothing.
    PlanOptions reads;
    reads.dependencyOrder = ProgramSettings.iBuildOrder != 0;
    reads.skipUpToDate = ProgramSettings.iSkipUpToDate != 0;
    reads.lanes = ParallelBuilds(ProgramSettings);
    EnableMenuItem(menu, static_cast<UINT>(control_id::kMenuCheckReferences),
                   MF_BYCOMMAND | (ReadsProjectFiles(reads) ? MF_ENABLED : MF_GRAYED));
    if (!parallelBuildsMenu_) return;
    // A count the file holds that the menu does not offer gets an item of its own,
    // so the menu shows what the batch will do.
    const int builders = ParallelBuilds(ProgramSettings);
    if (GetMenuState(parallelBuildsMenu_, static_cast<UINT>(control_id::MenuParallelBuilds(builders)),
                     MF_BYCOMMAND) == static_cast<UINT>(-1)) {
        AddCountItem(parallelBuildsMenu_, builders);
    }
    CheckMenuRadioItem(parallelBuildsMenu_, static_cast<UINT>(control_id::MenuParallelBuilds(1)),
                       static_cast<UINT>(control_id::MenuParallelBuilds(kMaxParallelBuilds)),
                       static_cast<UINT>(control_id::MenuParallelBuilds(builders)), MF_BYCOMMAND);
}

bool MainWindow::OnPlanMenuCommand(UINT command) {
    const int item = static_cast<int>(command);
    if (item == control_id::kMenuBuildOrder) {
        ProgramSettings.iBuildOrder = ProgramSettings.iBuildOrder != 0 ? 0 : 1;
    } else if (item == control_id::kMenuSkipUpToDate) {
        ProgramSettings.iSkipUpToDate = ProgramSettings.iSkipUpToDate != 0 ? 0 : 1;
    } else if (item == control_id::kMenuCheckReferences) {
        ProgramSettings.iCheckReferences = ProgramSettings.iCheckReferences != 0 ? 0 : 1;
    } else if (item > control_id::kMenuParallelBuilds &&
               item <= control_id::MenuParallelBuilds(kMaxParallelBuilds)) {
        ProgramSettings.iParallelBuilds =
            static_cast<std::int16_t>((item - control_id::kMenuParallelBuilds) / 16);
    } else {
        return false;
    }
    ShowPlanSettings();
    return true;
}

}  // namespace lumbrel

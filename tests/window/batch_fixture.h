// Everything a BatchBuild works on, as real controls in a hidden parent, over a
// real ProjectCatalogue of a folder of project files (support/catalogue_host.h),
// with copies of the stand-in builder as the two builders ("VB32.EXE" in a
// folder with a space).
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "window/batch_build.h"
#include "batch/standin_fixture.h"
#include "support/catalogue_host.h"
#include "support/test_services.h"
#include "toolkit/command_button.h"

namespace lumbrel::test {

// The taskbar button's calls, one text each: "progress 1/3", "error 2/3", "clear", "flash".
class RecordingTaskbar final : public Taskbar {
public:
    void ShowProgress(HWND, int done, int total, bool failed) override {
        calls.push_back((failed ? "error " : "progress ") + std::to_string(done) + "/" +
                        std::to_string(total));
    }
    void ClearProgress(HWND) override { calls.push_back("clear"); }
    void FlashUntilActive(HWND) override { calls.push_back("flash"); }
    std::vector<std::string> calls;
};

// A base of its own, so that the workspace, the builders' paths and the services
// are made before the host, which keeps a reference to the services, and are
// removed after it.
struct BatchGround {
    StandinWorkspace workspace;
    std::wstring vb32 = workspace.InstallBuilder(L"Program Files\\VB\\VB32.EXE");
    std::wstring vb16 = workspace.InstallBuilder(L"VB\\VB.EXE");
    std::wstring projects = workspace.Path(L"Work Files\\");
    TestServices services;
};

class BatchFixture : public testing::Test, protected BatchGround, protected CatalogueHost {
protected:
    BatchFixture() : CatalogueHost(services, [this] { return projects; }) {
        HWND host = parent.hwnd();
        selectAll.Create(host, 5, RECT{0, 260, 100, 280}, L"全選択");
        releaseAll.Create(host, 6, RECT{110, 260, 210, 280}, L"全解除");
        exec32.Create(host, 7, RECT{0, 290, 100, 310}, L"ｺﾝﾊﾟｲﾙ(32ﾋﾞｯﾄ)");
        exec16.Create(host, 8, RECT{110, 290, 210, 310}, L"ｺﾝﾊﾟｲﾙ(16ﾋﾞｯﾄ)");
        stop.Create(host, 9, RECT{220, 290, 320, 310}, kStopCaption);
        stop.view().Enable(false);
        // Every text the status line writes, in order.
        SetWindowSubclass(bar.hwnd(), &BatchFixture::RecordStatus, 1, reinterpret_cast<DWORD_PTR>(this));

        // Wired as the main window wires them.
        exec32.onClick = [this] { batch->MakeSelectedProjects(true, Setup()); };
        exec16.onClick = [this] { batch->MakeSelectedProjects(false, Setup()); };
        stop.onClick = [this] { batch->OnStopClick(); };

        batch = std::make_unique<BatchBuild>(
            BatchControls{list, driveList, directoryList, selectAll.view(), releaseAll.view(), frame.view(),
                          exec32.view(), exec16.view(), stop.view(), status},
            services, locks, *catalogue, taskbar);
    }
    ~BatchFixture() override { RemoveWindowSubclass(bar.hwnd(), &BatchFixture::RecordStatus, 1); }

    // Lists the projects folder (this folder only) and selects the given entries.
    void ListAndSelect(const std::vector<int>& selected) {
        scope.Button(2).Send(BM_SETCHECK, BST_CHECKED);
        catalogue->RefreshProjectList();
        for (int index : selected) list.Select(index, true);
        statusTexts.clear();
    }
    const std::wstring& PathOf(int index) const {
        return catalogue->ProjectPaths().at(static_cast<size_t>(index));
    }

    // As the window fills it at each click, so a test may change the paths first.
    BatchSetup Setup() const {
        BatchSetup setup;
        setup.vb32Exe = vb32;
        setup.vb16Exe = vb16;
        setup.captureErrors = captureErrors;
        setup.timeLimitSeconds = timeLimitSeconds;
        setup.endOnDialog = endOnDialog;
        setup.recordFolder = recordFolder;
        setup.plan = plan;
        return setup;
    }

    std::vector<int> Selected() const { return list.GetSelItems(); }

    // The project part of each recorded call, turned back into its long form.
    std::vector<std::wstring> BuiltProjects() const {
        std::vector<std::wstring> built;
        for (const std::wstring& line : workspace.CommandLines()) {
            const size_t make = line.find(L" /MAKE ");
            std::wstring project = make == std::wstring::npos ? line : line.substr(make + 7);
            std::wstring longForm(1024, L'\0');
            longForm.resize(GetLongPathNameW(project.c_str(), longForm.data(), 1024));
            built.push_back(longForm.empty() ? project : longForm);
        }
        return built;
    }

    struct ControlStates {
        bool drive, directory, selectAll, releaseAll, scopeFrame, exec32, exec16, stop;
        bool operator==(const ControlStates&) const = default;
    };
    ControlStates States() const {
        return {driveList.IsEnabled(),         directoryList.IsEnabled(), selectAll.view().IsEnabled(),
                releaseAll.view().IsEnabled(), frame.view().IsEnabled(),  exec32.view().IsEnabled(),
                exec16.view().IsEnabled(),     stop.view().IsEnabled()};
    }
    static constexpr ControlStates kIdle{true, true, true, true, true, true, true, false};
    static constexpr ControlStates kBuilding{false, false, false, false, false, false, false, true};

    void Click(const CommandButton& button) const { button.view().Send(BM_CLICK); }
    // A mouse click as automation posts it: it reaches the button even while a
    // modal box has disabled the window, or the button itself is disabled.
    static void PostMouseClick(const CommandButton& button) {
        PostMessageW(button.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(button.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    // What a message box's own loop does with what is queued meanwhile.
    static void HandlePendingMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    CommandButton selectAll;
    CommandButton releaseAll;
    CommandButton exec32;
    CommandButton exec16;
    CommandButton stop;
    // The batch's options, as the settings file would give them; the records
    // go into the workspace, not the user's folder.
    bool captureErrors = false;
    std::optional<std::uint32_t> timeLimitSeconds;
    bool endOnDialog = false;
    std::wstring recordFolder = workspace.Path(L"Records");
    PlanOptions plan;
    RecordingTaskbar taskbar;
    std::unique_ptr<BatchBuild> batch;
    std::vector<std::wstring> statusTexts;

private:
    static LRESULT CALLBACK RecordStatus(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR self) {
        if (message == SB_SETTEXTW && lParam)
            reinterpret_cast<BatchFixture*>(self)->statusTexts.push_back(
                reinterpret_cast<const wchar_t*>(lParam));
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
};

}  // namespace lumbrel::test

// A started builder's process tree and handles: the whole tree is ended with
// it, and it holds none of our handles.
#include "batch/builder_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "batch/standin_fixture.h"
#include "support/test_services.h"

namespace lumbrel {
namespace {

class BuilderProcessTest : public testing::Test {
protected:
    // A builder that never ends by itself, started as given.
    std::wstring HangingProject() const { return workspace.MakeProject(L"P\\Hangs.vbp", 0, 600000); }
    HWND BuilderWindow(const std::wstring& project) const {
        return FindWindowW(L"LumbrelStandinBuilder", (L"Stand-in builder - " + project).c_str());
    }
    HWND WaitForBuilderWindow(const std::wstring& project) const {
        HWND window = nullptr;
        for (int tries = 0; tries < 3000 && !window; ++tries) {
            window = BuilderWindow(project);
            if (!window) Sleep(10);
        }
        return window;
    }

    test::StandinWorkspace workspace;
    std::wstring builder = workspace.InstallBuilder(L"VB\\VB32.EXE");
};

// The IDE runs its compiler as a child: here cmd.exe plays the IDE and the
// stand-in its child. Ending the builder ends the child too.
TEST_F(BuilderProcessTest, EndingTheBuilderEndsWhatItStarted) {
    const std::wstring project = HangingProject();
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    StartedBuilder started =
        StartedBuilder::Start(L"cmd.exe /c \"\"" + builder + L"\" /MAKE " + project + L"\"", {{}, {}, cmd});
    ASSERT_TRUE(started) << started.StartError();
    ASSERT_TRUE(started.InJob());
    HWND window = WaitForBuilderWindow(project);
    ASSERT_NE(window, nullptr) << "the child never showed";
    DWORD childId = 0;
    GetWindowThreadProcessId(window, &childId);
    KernelHandle child(OpenProcess(SYNCHRONIZE, FALSE, childId));
    ASSERT_TRUE(child);

    started.EndTree(kTimedOutExitCode);

    EXPECT_TRUE(started.HasEnded());
    EXPECT_EQ(WaitForSingleObject(child.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the builder's child was left running";
}

// A pipe whose write end we hold as inheritable: once we close it, its reader
// sees the end at once while the builder still runs, since the builder was
// given none of our handles.
TEST_F(BuilderProcessTest, TheBuilderInheritsNoneOfOurHandles) {
    const std::wstring project = HangingProject();
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
    KernelHandle reader(read), writer(write);
    StartedBuilder started = StartedBuilder::Start(L"\"" + builder + L"\" /MAKE " + project, {});
    ASSERT_TRUE(started);
    ASSERT_NE(WaitForBuilderWindow(project), nullptr);

    writer.reset();
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr))
        << "the pipe is still open";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(started.HasEnded());
    started.EndTree(kTimedOutExitCode);
}

// Our handles close when we end, killed or not: with endWithUs the builder
// goes with them (LumbrelBatch, cancelled by a build server), without it it
// runs on (the window, closed by a user).
TEST_F(BuilderProcessTest, DroppingOurHandlesEndsTheBuilderOnlyWhenItIsToEndWithUs) {
    for (const bool endWithUs : {true, false}) {
        SCOPED_TRACE(endWithUs ? "ends with us" : "runs on");
        const std::wstring project = HangingProject();
        ProcessStart start;
        start.endWithUs = endWithUs;
        std::optional<StartedBuilder> started = StartedBuilder::Start(L"\"" + builder + L"\" /MAKE " + project, start);
        ASSERT_TRUE(*started) << started->StartError();
        ASSERT_TRUE(started->InJob());
        HWND window = WaitForBuilderWindow(project);
        ASSERT_NE(window, nullptr);
        KernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, GetProcessId(started->Process())));
        ASSERT_TRUE(process);

        started.reset();

        if (endWithUs) {
            EXPECT_EQ(WaitForSingleObject(process.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0))
                << "the builder outlived its job";
        } else {
            // It still answers, after the job's last handle has gone.
            DWORD_PTR answer = 0;
            EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer), 0);
            EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 10000);
        }
    }
}

}  // namespace
}  // namespace lumbrel

// The batch build over real controls, a real catalogue and real builds by the
// stand-in builder.
#include "window/batch_build.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "window/batch_fixture.h"
#include "batch/command_line_paths.h"
#include "support/temp_tree.h"
#include "support/test_services.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {
namespace {

using test::BatchFixture;
using Texts = std::vector<std::wstring>;

class BatchBuildTest : public BatchFixture {
protected:
    // Three projects; the catalogue decides their order, the tests follow it.
    void MakeThree(unsigned secondExitCode = 0, unsigned runMs = 0) {
        workspace.MakeProject(L"Work Files\\Alpha.vbp", 0, runMs);
        workspace.MakeProject(L"Work Files\\Beta.vbp", secondExitCode, runMs);
        workspace.MakeProject(L"Work Files\\Gamma.vbp", 0, runMs);
        ListAndSelect({0, 1, 2});
        // "Second" is second in the list, whatever order the folder gives.
        if (secondExitCode != 0) {
            test::WriteBytes(PathOf(1), "StandinExitCode=" + std::to_string(secondExitCode) +
                                            "\r\nStandinRunMs=" + std::to_string(runMs) + "\r\n");
        }
    }
    Texts Paths() const { return {PathOf(0), PathOf(1), PathOf(2)}; }
    Texts Reports(const std::vector<std::pair<int, bool>>& outcomes) const {
        Texts texts;
        for (auto [index, built] : outcomes) {
            texts.push_back(PathOf(index) + kBuildingSuffix);
            texts.push_back(PathOf(index) + (built ? kBuildSucceededSuffix : kBuildFailedSuffix));
        }
        return texts;
    }
};

// The list shows relative entries (chkABSPath off); the reports carry full paths.
TEST_F(BatchBuildTest, BuildsEverySelectedProjectInListOrderAndDeselectsWhatBuilt) {
    MakeThree();
    ASSERT_NE(list.Text(0), PathOf(0)) << "the list should show relative entries";
    test::BatchFixture::ControlStates during{};
    services.atYield[1] = [&] { during = States(); };

    Click(exec32);

    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, kConfirm32Message);
    EXPECT_EQ(services.messages[0].flags, kMbQuestionOkCancel);
    EXPECT_FALSE(services.messages[0].title.has_value());
    EXPECT_EQ(BuiltProjects(), Paths());
    EXPECT_EQ(statusTexts, Reports({{0, true}, {1, true}, {2, true}}));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(during, kBuilding);
    EXPECT_EQ(States(), kIdle);
    EXPECT_EQ(stop.view().Text(), kStopCaption);
}

// The plan reads the project files with the window's messages let through:
// the batch's controls are off by then, so nothing clicked meanwhile changes
// the list the batch was given, and a stop clicked then starts nothing.
TEST_F(BatchBuildTest, WhileThePlanReadsTheWindowAnswersWithTheBatchsControlsOff) {
    MakeThree();
    plan.dependencyOrder = true;
    services.clock = 0u;
    services.clockStep = kPlanYieldMs;
    std::optional<test::BatchFixture::ControlStates> during;
    services.atYield[1] = [&] {
        during = States();
        PostMouseClick(stop);
    };

    Click(exec32);

    ASSERT_TRUE(during.has_value()) << "no yield while the plan was made";
    EXPECT_EQ(*during, kBuilding);
    EXPECT_TRUE(BuiltProjects().empty());
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(States(), kIdle);
}

// With iEndOnDialog on, a builder that stands on the IDE's load-error box is
// ended: its project says so in the status line and stays selected, and the
// batch goes on. A time limit far past what a box needs to be seen ends it
// anyway, should the box not be seen.
TEST_F(BatchBuildTest, WithTheDialogRuleOnABuilderOnABoxIsEndedAndTheBatchGoesOn) {
    MakeThree();
    test::WriteBytes(PathOf(0), "StandinLoadErrorBox=1\r\n");
    endOnDialog = true;
    timeLimitSeconds = 240;

    Click(exec32);

    EXPECT_EQ(BuiltProjects(), Paths());
    EXPECT_EQ(statusTexts, (Texts{PathOf(0) + kBuildingSuffix, PathOf(0) + L"のｺﾝﾊﾟｲﾙ 異常終了 (ﾀﾞｲｱﾛｸﾞ)",
                                  PathOf(1) + kBuildingSuffix, PathOf(1) + kBuildSucceededSuffix,
                                  PathOf(2) + kBuildingSuffix, PathOf(2) + kBuildSucceededSuffix}));
    EXPECT_EQ(Selected(), std::vector<int>{0});
}

TEST_F(BatchBuildTest, AFailedBuildStaysSelectedAndTheBatchGoesOn) {
    MakeThree(1);

    Click(exec32);

    EXPECT_EQ(BuiltProjects(), Paths());
    EXPECT_EQ(statusTexts, Reports({{0, true}, {1, false}, {2, true}}));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(States(), kIdle);
}

TEST_F(BatchBuildTest, StopEndsTheBatchAfterTheRunningBuildAndTheNextBatchBuildsAgain) {
    MakeThree(0, 300);
    std::wstring captionWhileStopping;
    bool stopEnabledWhileStopping = false;
    services.atYield[1] = [&] {
        Click(stop);
        Click(stop);  // a second click changes nothing
        captionWhileStopping = stop.view().Text();
        stopEnabledWhileStopping = stop.view().IsEnabled();
    };

    Click(exec32);

    EXPECT_EQ(captionWhileStopping, kStoppingCaption);
    EXPECT_TRUE(stopEnabledWhileStopping);
    EXPECT_TRUE(batch->StopRequested.Requested());
    EXPECT_EQ(BuiltProjects(), Texts{PathOf(0)}) << "the running build ends, the others do not start";
    EXPECT_EQ(statusTexts, Reports({{0, true}}));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    EXPECT_EQ(States(), kIdle);
    EXPECT_EQ(stop.view().Text(), kStopCaption);

    services.atYield.clear();
    Click(exec32);

    EXPECT_FALSE(batch->StopRequested.Requested());
    EXPECT_EQ(BuiltProjects(), Paths());
    EXPECT_TRUE(Selected().empty());
}

// At the end of a batch the first project still selected is in sight, however
// far down the list it lies; with nothing left selected the list stays where
// the user had it.
TEST_F(BatchBuildTest, AtTheEndTheFirstProjectStillSelectedIsInSight) {
    constexpr int kProjects = 40;  // far more than the list's rows
    for (int i = 0; i < kProjects; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"Work Files\\P%02d.vbp", i);
        workspace.MakeProject(name);
    }
    // Whole in the list's client area, by the list's own measure of the row.
    const auto inSight = [&](int index) {
        RECT row{}, client{};
        list.view().Send(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
        GetClientRect(list.hwnd(), &client);
        return row.top >= client.top && row.bottom <= client.bottom;
    };
    struct Case {
        const char* name;
        int top;
        std::vector<int> selected;
        int failing;  // -1: every one builds
    };
    const Case cases[] = {
        {"a failure below the rows in sight", 0, {0, 35}, 35},
        // The later selected entry is in sight already: the first one counts.
        {"a failure above them", 20, {3, 30}, 3},
        {"nothing left selected", 12, {12, 36}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListAndSelect(c.selected);
        for (int i = 0; i < kProjects; ++i)
            test::WriteBytes(PathOf(i), i == c.failing ? "StandinExitCode=1\r\n" : "");
        list.SetTopIndex(c.top);
        ASSERT_EQ(list.TopIndex(), c.top);
        if (c.failing >= 0) {
            ASSERT_FALSE(inSight(c.failing));
        }

        Click(exec32);

        if (c.failing >= 0) {
            EXPECT_EQ(Selected(), std::vector<int>{c.failing});
            EXPECT_TRUE(inSight(c.failing)) << "top row " << list.TopIndex();
        } else {
            EXPECT_TRUE(Selected().empty());
            EXPECT_EQ(list.TopIndex(), c.top);
        }
    }
}

// Nothing selected, or Cancel: one message box and nothing else changes.
// The window notes each good build in the build-state file beside its records:
// a project the IDE writes back after its output (AutoIncrementVer) is left
// alone as up to date by the next batch with the rule on.
TEST_F(BatchBuildTest, WithTheUpToDateRuleAProjectWrittenBackByItsBuildIsUpToDateNextTime) {
    workspace.tree().MakeFile(L"Work Files\\Alpha.vbp", "Type=Exe\r\nExeName32=\"Alpha.exe\"\r\nAutoIncrementVer=1\r\n");
    ListAndSelect({0});
    plan.skipUpToDate = true;
    Click(exec32);
    ASSERT_EQ(BuiltProjects(), Texts{PathOf(0)});
    ASSERT_NE(test::ReadBytes(PathOf(0)).find("RevisionVer=1"), std::string::npos) << "not written back";
    EXPECT_TRUE(test::FileExists(BuildStatePath(recordFolder)));

    ListAndSelect({0});
    Click(exec32);
    EXPECT_EQ(BuiltProjects(), Texts{PathOf(0)}) << "built again";
    EXPECT_EQ(statusTexts, Texts{PathOf(0) + kBuildSkippedSuffix});
}

// A builder that ends with 0 but leaves an old output where it was has not
// built the edited project: nothing is noted, and the next batch builds it again.
TEST_F(BatchBuildTest, ABuildThatLeavesItsOutputOldIsNotNoted) {
    workspace.tree().MakeFile(L"Work Files\\Alpha.exe", "old");
    FILETIME old{};
    SYSTEMTIME day{2020, 1, 0, 1, 0, 0, 0, 0};
    SystemTimeToFileTime(&day, &old);
    {
        const FileHandle output(CreateFileW(workspace.Path(L"Work Files\\Alpha.exe").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(output);
        ASSERT_TRUE(SetFileTime(output.get(), nullptr, nullptr, &old));
    }
    workspace.tree().MakeFile(L"Work Files\\Alpha.vbp", "Type=Exe\r\nExeName32=\"Alpha.exe\"\r\nStandinSkipOutput=1\r\n");
    plan.skipUpToDate = true;
    for (int batch = 1; batch <= 2; ++batch) {
        ListAndSelect({0});
        Click(exec32);
        EXPECT_EQ(BuiltProjects().size(), static_cast<size_t>(batch)) << "batch " << batch;
    }
}

TEST_F(BatchBuildTest, NoSelectionOrCancelChangesNothing) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        const wchar_t* message;
        unsigned flags;
    };
    const Case cases[] = {
        {"no selection", {}, kNoProjectSelectedMessage, kMbExclamation},
        {"cancel", {0, 1, 2}, kConfirm16Message, kMbQuestionOkCancel},
    };
    MakeThree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListAndSelect(c.selected);
        batch->StopRequested.Request();  // a stopped batch before: Cancel must not clear it
        services.messages.clear();
        services.answers = {kAnswerCancel};

        Click(exec16);

        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].text, c.message);
        EXPECT_EQ(services.messages[0].flags, c.flags);
        EXPECT_TRUE(workspace.CommandLines().empty());
        EXPECT_TRUE(statusTexts.empty());
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_TRUE(batch->StopRequested.Requested());
        EXPECT_EQ(States(), kIdle);
        EXPECT_EQ(services.yields, 0);
    }
}

// The 16-bit builder's path has no space: exactly prefix and short path. The
// 32-bit build button, disabled at start-up for a missing builder, is held
// disabled during the batch and stays disabled after it.
TEST_F(BatchBuildTest, SixteenBitBatchCommandLineAndButtonStates) {
    workspace.MakeProject(L"Work Files\\Sales\\Sales.vbp");
    projects = workspace.Path(L"Work Files\\Sales\\");
    ListAndSelect({0});
    exec32.view().Enable(false);
    bool exec32EnabledDuring = true, exec16EnabledDuring = true;
    services.atYield[1] = [&] {
        exec32EnabledDuring = exec32.view().IsEnabled();
        exec16EnabledDuring = exec16.view().IsEnabled();
    };

    Click(exec16);

    ASSERT_EQ(workspace.CommandLines().size(), 1u);
    const std::wstring shortPath = ShortPathOf(PathOf(0)).value();
    EXPECT_EQ(shortPath.find(L' '), std::wstring::npos) << "a space left in the short form";
    EXPECT_EQ(workspace.CommandLines()[0], vb16 + L" /MAKE " + shortPath);
    EXPECT_EQ(BuiltProjects(), Texts{PathOf(0)});
    EXPECT_FALSE(exec32EnabledDuring);
    EXPECT_FALSE(exec16EnabledDuring);
    EXPECT_FALSE(exec32.view().IsEnabled());
    EXPECT_TRUE(exec16.view().IsEnabled());
}

// The 32-bit builder lies under "Program Files": its path goes in quotes.
TEST_F(BatchBuildTest, BuilderPathWithASpaceIsQuoted) {
    workspace.MakeProject(L"Work Files\\Sales\\Sales.vbp");
    projects = workspace.Path(L"Work Files\\Sales\\");
    ListAndSelect({0});

    Click(exec32);

    ASSERT_EQ(workspace.CommandLines().size(), 1u);
    EXPECT_EQ(workspace.CommandLines()[0], L"\"" + vb32 + L"\" /MAKE " + ShortPathOf(PathOf(0)).value());
    EXPECT_TRUE(Selected().empty());
}

// Clicks on both build buttons posted while the confirmation is open (the
// box's own loop handles them) and again while the first build runs (the
// buttons are disabled, but a posted click still reaches them): one question,
// and each project built once.
TEST_F(BatchBuildTest, ABuildButtonDoesNothingWhileABatchIsConfirmedOrRuns) {
    MakeThree(0, 200);
    int boxes = 0;
    services.whileMessageShown = [&] {
        if (++boxes > 3) return;  // the old fault nests one box in the next
        PostMouseClick(exec32);
        PostMouseClick(exec16);
        HandlePendingMessages();
    };
    services.atYield[1] = [&] {
        PostMouseClick(exec32);
        PostMouseClick(exec16);
    };

    Click(exec32);

    EXPECT_EQ(boxes, 1) << "a second confirmation was asked";
    EXPECT_EQ(BuiltProjects(), Paths()) << "each project once, by the 32-bit builder";
    for (const std::wstring& line : workspace.CommandLines()) EXPECT_EQ(line.find(vb16), std::wstring::npos);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(States(), kIdle);
}

TEST(CommandLinePaths, QuotesOnlyAnUnquotedPathWithASpace) {
    EXPECT_EQ(QuotedIfSpaced(L"C:\\VB\\VB32.EXE"), L"C:\\VB\\VB32.EXE");
    EXPECT_EQ(QuotedIfSpaced(L"C:\\Program Files\\VB\\VB32.EXE"), L"\"C:\\Program Files\\VB\\VB32.EXE\"");
    EXPECT_EQ(QuotedIfSpaced(L"\"C:\\Program Files\\VB\\VB32.EXE\""), L"\"C:\\Program Files\\VB\\VB32.EXE\"");
}

// A project deeper than MAX_PATH is given to the builder by its short form,
// without the long-path prefix the system answers with.
TEST(ShortPaths, AProjectDeeperThanMaxPathGetsItsPlainShortForm) {
    test::TempTree tree;
    std::wstring relative;
    for (int level = 0; level < 5; ++level)
        relative += std::wstring(59, static_cast<wchar_t>(L'a' + level)) + L"\\";
    const std::wstring project = tree.Path(relative + L"deep.vbp");
    tree.MakeFile(relative + L"deep.vbp");
    ASSERT_GT(project.size(), static_cast<size_t>(MAX_PATH));

    const std::optional<std::wstring> shortPath = ShortPathOf(project);
    ASSERT_TRUE(shortPath.has_value());
    EXPECT_LT(shortPath->size(), 256u);
    EXPECT_FALSE(shortPath->starts_with(L"\\\\?\\")) << *shortPath;
    const auto identity = IdentifyFile(*shortPath);
    ASSERT_TRUE(identity.has_value()) << *shortPath;
    EXPECT_EQ(identity, IdentifyFile(project));
}

// A project the builder cannot be given is not started, and the launch says
// why where it found out: what is wrong with the path, or the system's reason
// when the builder itself would not start.
TEST(ShortPaths, ABuildThatCannotStartSaysWhatIsWrongWithThePathOrTheBuilder) {
    const test::TempTree tree;
    // Below the prefix the system keeps the trailing space; a program's plain path loses it.
    const std::wstring spaced = tree.Path(L"Old \\a.vbp");
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + tree.Path(L"Old ")).c_str(), nullptr));
    ASSERT_TRUE(FileHandle(CreateFileW((L"\\\\?\\" + spaced).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)));
    // Names that are their own short names: the short path is as long as the path.
    std::wstring deep = tree.root();
    while (deep.size() < tree.root().size() + 260) deep += L"abcdefgh\\";
    deep += L"a.vbp";
    test::WriteBytes(deep, "");
    ASSERT_TRUE(test::FileExists(LongPathForm(deep)));
    const std::wstring plain = tree.Path(L"plain.vbp");
    test::WriteBytes(plain, "");
    test::TestServices services;
    BuildOptions options;
    options.builderPath = tree.Path(L"VB\\MISSING.EXE");
    BuilderLauncher launcher(options, services);
    const struct {
        std::wstring path;
        std::wstring saying;
    } cases[] = {
        {spaced, L"ﾌｫﾙﾀﾞ名 \"Old \" が空白で終わっているため"},
        {tree.Path(L"Old.\\a.vbp"), L"ﾌｫﾙﾀﾞ名 \"Old.\" がﾋﾟﾘｵﾄﾞで終わっている"},
        {deep, L"文字あり、ﾋﾞﾙﾀﾞに渡せるのは 255 文字までです"},
        {tree.Path(L"missing.vbp"), L"短いﾊﾟｽ (8.3 形式) を得られません: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        const std::unique_ptr<LaunchedBuild> build = launcher.Launch(c.path);
        EXPECT_EQ(build->Waitable(), nullptr);
        const ProjectBuild collected = build->Collect(false);
        EXPECT_EQ(collected.startError, 0u);
        EXPECT_NE(collected.notStarted.find(c.saying), std::wstring::npos)
            << testing::PrintToString(collected.notStarted);
    }
    // A path that has a short form now (it changed since the launch looked) is no fault of the path.
    EXPECT_EQ(WhyNoShortPath(plain), L"ﾋﾞﾙﾀﾞを起動できません");
    // A builder that the system would not start: its reason, whatever the path.
    const ProjectBuild refused = launcher.Launch(plain)->Collect(false);
    EXPECT_NE(refused.startError, 0u);
    EXPECT_EQ(refused.notStarted, L"ﾋﾞﾙﾀﾞを起動できません: " + SystemMessage(refused.startError));
}

// A project whose short form cannot be had (here: gone since it was listed)
// is reported failed without starting the builder; the batch goes on.
TEST_F(BatchBuildTest, AFailedShortPathIsReportedWithoutStartingTheBuilder) {
    MakeThree();
    ASSERT_TRUE(DeleteFileW(PathOf(1).c_str()));

    Click(exec32);

    EXPECT_EQ(BuiltProjects(), (Texts{PathOf(0), PathOf(2)}));
    EXPECT_EQ(statusTexts, Reports({{0, true}, {1, false}, {2, true}}));
    EXPECT_EQ(Selected(), std::vector<int>{1});
}

// A builder that no longer exists: every project fails at once and stays selected.
TEST_F(BatchBuildTest, AMissingBuilderFailsEveryProject) {
    MakeThree();
    vb32 = workspace.Path(L"Gone\\VB32.EXE");

    Click(exec32);

    EXPECT_TRUE(workspace.CommandLines().empty());
    EXPECT_EQ(statusTexts, Reports({{0, false}, {1, false}, {2, false}}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(States(), kIdle);
}

// Projects that fail at once, without a builder: the window's messages go
// through between them, and a click on cmdStop there is heard at once.
TEST_F(BatchBuildTest, AStopClickedBetweenProjectsThatFailAtOnceIsHeard) {
    MakeThree();
    vb32 = workspace.Path(L"Gone\\VB32.EXE");
    services.atYield[1] = [&] { Click(stop); };

    Click(exec32);

    EXPECT_EQ(statusTexts, Reports({{0, false}}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(States(), kIdle);
}

// A batch started at a yield of a search leaves the search's controls
// disabled when it ends, since the search still runs around it.
TEST_F(BatchBuildTest, BatchInsideASearchKeepsTheSearchControlsDisabled) {
    workspace.MakeProject(L"Work Files\\Top.vbp");
    workspace.tree().MakeDir(L"Work Files\\Sub");
    workspace.MakeProject(L"Work Files\\Sub\\Inner.vbp");
    test::BatchFixture::ControlStates afterNestedBatch{};
    services.atYield[1] = [&] {
        list.Select(0, true);
        Click(exec32);
        afterNestedBatch = States();
    };

    scope.SetValue(0);  // its click refreshes, searching the subdirectories

    EXPECT_EQ(workspace.CommandLines().size(), 1u) << "the batch ran inside the search";
    EXPECT_FALSE(afterNestedBatch.drive);
    EXPECT_FALSE(afterNestedBatch.directory);
    EXPECT_FALSE(afterNestedBatch.scopeFrame);
    EXPECT_TRUE(afterNestedBatch.selectAll);
    EXPECT_TRUE(afterNestedBatch.exec32);
    EXPECT_EQ(States(), kIdle);
    EXPECT_EQ(list.Count(), 2);
}

}  // namespace
}  // namespace lumbrel

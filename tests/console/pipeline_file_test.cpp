// The CI engines' files over a cut: what each job builds, keeps and needs,
// said where each engine reads it.
#include <gtest/gtest.h>

#include "console/pipeline_file.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

PlannedProject Project(std::wstring fullPath, std::wstring outputPath) {
    PlannedProject project;
    project.fullPath = std::move(fullPath);
    project.outputPath = std::move(outputPath);
    return project;
}

TEST(PipelineJobs, ProjectsBelowTheDirectoryOutputsBelowTheCheckoutOnceEach) {
    BuildPlan plan;
    plan.projects = {
        Project(L"C:\\Src\\Tree\\Core\\Core.vbp", L"C:\\Src\\bin\\Core.dll"),
        Project(L"C:\\Src\\Tree\\Core\\CoreDebug.vbp",
                L"C:\\SRC\\bin\\Core.dll"),  // another spelling, one output
        Project(L"C:\\Src\\Tree\\App\\App.vbp", L"C:\\Src\\bin\\App.exe"),
        Project(L"C:\\Src\\Tree\\Tool\\Tool.vbp", L"D:\\Shared\\Tool.exe"),  // outside the checkout
        Project(L"C:\\Src\\Tree\\Old\\Old.vbp", L""),
    };
    AgentJobs jobs;
    jobs.jobs = {AgentJob{0, {0, 1}, {}}, AgentJob{1, {2, 3, 4}, {0}}};
    const std::vector<PipelineJob> named = PipelineJobsOf(plan, jobs, L"C:\\Src\\Tree\\", L"C:\\Src\\");
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].name, L"lumbrel_1");
    EXPECT_EQ(named[0].projects, (std::vector<std::wstring>{L"Core\\Core.vbp", L"Core\\CoreDebug.vbp"}));
    EXPECT_EQ(named[0].outputs, (std::vector<std::wstring>{L"bin/Core.dll"}));
    EXPECT_TRUE(named[0].needs.empty());
    EXPECT_EQ(named[1].projects,
              (std::vector<std::wstring>{L"App\\App.vbp", L"Tool\\Tool.vbp", L"Old\\Old.vbp"}));
    EXPECT_EQ(named[1].outputs, (std::vector<std::wstring>{L"bin/App.exe"}));
    EXPECT_EQ(named[1].needs, (std::vector<std::wstring>{L"lumbrel_1"}));
}

TEST(PipelineText, QuotingForYamlAndForTheRunnersShell) {
    EXPECT_EQ(YamlQuoted(L"it's: #1"), "'it''s: #1'");
    EXPECT_EQ(YamlQuoted(L"業務\\販売.vbp"), "'" + ToUtf8(L"業務\\販売.vbp") + "'");
    EXPECT_EQ(CommandArgument(L"lumbrel_1.junit.xml"), L"lumbrel_1.junit.xml");
    // A POSIX shell takes a backslash or a ";" for its own outside quotes, PowerShell a ";".
    EXPECT_EQ(CommandArgument(L"Core\\Core.vbp"), L"\"Core\\Core.vbp\"");
    EXPECT_EQ(CommandArgument(L"A.vbp;B.vbp"), L"\"A.vbp;B.vbp\"");
    EXPECT_EQ(CommandArgument(L"My Tree"), L"\"My Tree\"");
    EXPECT_EQ(CommandArgument(L""), L"\"\"");
}

PipelineDescription Description(PipelineEngine engine) {
    PipelineDescription description;
    description.engine = engine;
    description.madeBy = L"LumbrelBatch.exe /pipeline x lumbrel.yml /make32 . /agents 2";
    description.file = L"lumbrel.yml";
    description.tags = {L"vb6", L"japanese"};
    description.batchSwitches = L"/make32 . /jobs 2 /order deps";
    description.jobs = {
        PipelineJob{L"lumbrel_1", {L"Core\\Core.vbp"}, {L"bin/Core.dll"}, {}, {}},
        PipelineJob{L"lumbrel_2", {L"Grid\\Grid.vbp"}, {L"bin/Grid.ocx"}, {}, {}},
        PipelineJob{L"lumbrel_3",
                    {L"App\\App.vbp", L"My Tool\\Tool.vbp"},
                    {L"bin/App.exe"},
                    {L"lumbrel_1", L"lumbrel_2"},
                    {}},
    };
    return description;
}

TEST(PipelineText, EachJobBuildsItsShareRegistersAndKeepsItsOutputsAndReport) {
    EXPECT_EQ(
        JobCommand(Description(PipelineEngine::GitLab), Description(PipelineEngine::GitLab).jobs[2]),
        L"LumbrelBatch.exe /make32 . /jobs 2 /order deps /only \"App\\App.vbp;My Tool\\Tool.vbp\" /register "
        L"/junit lumbrel_3.junit.xml /trace lumbrel_3.trace.json");
    // Where each engine takes a need, the tags, the report and the artifacts.
    const struct {
        PipelineEngine engine;
        std::vector<std::string> says;
    } cases[] = {
        {PipelineEngine::GitLab,
         {"lumbrel_3:\n  stage: build\n  tags:\n    - 'vb6'\n    - 'japanese'\n  needs:\n    - lumbrel_1\n"
          "    - lumbrel_2\n  when: always\n",
          "    paths:\n      - 'bin/App.exe'\n      - 'lumbrel_3.junit.xml'\n      - 'lumbrel_3.trace.json'\n"
          "    reports:\n      junit: 'lumbrel_3.junit.xml'\n",
          "lumbrel_1:\n  stage: build\n  tags:\n    - 'vb6'\n    - 'japanese'\n  needs: []\n"}},
        {PipelineEngine::GitHub,
         {"  lumbrel_3:\n    needs:\n      - lumbrel_check\n      - lumbrel_1\n      - lumbrel_2\n",
          // One download for all its needs, unpacked into the checkout as each by name would be.
          "      - uses: actions/download-artifact@v4\n        with:\n          pattern: 'lumbrel_{1,2}'\n"
          "          merge-multiple: true\n      - name: Build\n",
          "    runs-on:\n      - 'self-hosted'\n      - 'windows'\n      - 'vb6'\n      - 'japanese'\n",
          "          name: lumbrel_3\n          path: |\n            bin/App.exe\n            "
          "lumbrel_3.junit.xml\n",
          "run: 'git diff --exit-code -- lumbrel.yml'"}},
        {PipelineEngine::Azure,
         {"  - job: lumbrel_3\n    dependsOn:\n      - lumbrel_check\n      - lumbrel_1\n      - lumbrel_2\n",
          "          artifact: 'lumbrel_2'\n          path: '$(Build.SourcesDirectory)'\n",
          "    pool:\n      name: 'vb6'\n      demands:\n        - 'japanese'\n",
          "          testResultsFiles: 'lumbrel_3.junit.xml'\n",
          "      - publish: '$(Build.ArtifactStagingDirectory)/lumbrel_3'\n        artifact: lumbrel_3\n",
          "script: 'git diff --exit-code -- lumbrel.yml'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.engine));
        const std::string text = PipelineText(Description(c.engine));
        EXPECT_TRUE(text.starts_with(
            "# Written by LumbrelBatch for 4 projects in 3 jobs; do not edit it, run again:\n"
            "#   LumbrelBatch.exe /pipeline x lumbrel.yml /make32 . /agents 2\n"))
            << text;
        EXPECT_NE(text.find(YamlQuoted(JobCommand(Description(c.engine), Description(c.engine).jobs[2]))),
                  std::string::npos)
            << text;
        for (const std::string& said : c.says)
            EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    }
}

// A share too long for a command line (cmd takes 8,191 characters) goes in a
// file beside the pipeline's, which the job names instead, the check step
// compares too, and GitLab's child job gets from the plan job's artifacts.
TEST(PipelineText, AListTooLongForACommandLineIsAFileBesideThePipeline) {
    PipelineDescription description = Description(PipelineEngine::GitLab);
    description.file = L"ci/lumbrel.yml";
    for (int i = 0; i < 400; ++i) {
        const std::wstring name = L"Application" + std::to_wstring(i);
        description.jobs[2].projects.push_back(L"Apps\\" + name + L"\\" + name + L".vbp");
    }
    EXPECT_EQ(MoveLongListsToFiles(description), std::vector<std::wstring>{L"ci/lumbrel.lumbrel_3.txt"});
    EXPECT_TRUE(description.jobs[1].listFile.empty());
    EXPECT_NE(JobCommand(description, description.jobs[2]).find(L" /only \"@ci/lumbrel.lumbrel_3.txt\" "),
              std::wstring::npos);
    EXPECT_LE(JobCommand(description, description.jobs[2]).size(), kMostJobCommandCharacters);
    const std::string list = OnlyListText(description.jobs[2]);
    EXPECT_TRUE(
        list.starts_with("App\\App.vbp\r\nMy Tool\\Tool.vbp\r\nApps\\Application0\\Application0.vbp\r\n"))
        << list.substr(0, 80);
    EXPECT_TRUE(list.ends_with("Apps\\Application399\\Application399.vbp\r\n"));

    description.planJob = L"plan";
    EXPECT_NE(GitLabPipeline(description)
                  .find("  needs:\n    - pipeline: $PARENT_PIPELINE_ID\n      job: plan\n"
                        "    - lumbrel_1\n"),
              std::string::npos);
    for (const std::string& text : {GitHubWorkflow(description), AzurePipeline(description)}) {
        EXPECT_NE(text.find("'git add --intent-to-add -- ci/lumbrel.yml ci/lumbrel.lumbrel_3.txt'"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("'git diff --exit-code -- ci/lumbrel.yml ci/lumbrel.lumbrel_3.txt'"),
                  std::string::npos);
    }
}

// What a need adds to the file, on the engines whose limit a large tree's
// file can reach: GitLab's parsed YAML, GitHub's 500 KB. A need by its name,
// one download for them all; before, GitLab wrote 44 bytes a need and GitHub
// a download step of 75 more, and 5,000 projects on 8 agents passed 500 KB.
TEST(PipelineText, ANeedAddsLittleMoreThanItsName) {
    const struct {
        PipelineEngine engine;
        size_t mostBytesANeed;
    } cases[] = {{PipelineEngine::GitLab, 20}, {PipelineEngine::GitHub, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.engine));
        PipelineDescription description = Description(c.engine);
        const size_t before = PipelineText(description).size();
        for (int i = 4; i < 204; ++i) description.jobs[2].needs.push_back(L"lumbrel_" + std::to_wstring(i));
        const size_t after = PipelineText(description).size();
        EXPECT_LE(after - before, 200 * c.mostBytesANeed);
    }
    // A job that needs one other names it alone: a glob takes a single name in braces literally.
    PipelineDescription description = Description(PipelineEngine::GitHub);
    description.jobs[2].needs = {L"lumbrel_2"};
    const std::string text = GitHubWorkflow(description);
    EXPECT_NE(text.find("          pattern: 'lumbrel_2'\n          merge-multiple: true\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("lumbrel_{"), std::string::npos);
}

// A file over what its engine runs is not written: one line names the file's
// size, the engine's limit and what to do.
TEST(PipelineLimits, AFileOverWhatTheEngineRunsIsRefusedWithTheLimitNamed) {
    const struct {
        PipelineEngine engine;
        size_t mostBytes;
        std::wstring says;
    } cases[] = {
        {PipelineEngine::GitHub, 500000, L"GitHub Actions が実行するﾌｧｲﾙの上限 500 KB を超える"},
        {PipelineEngine::GitLab, 2000000, L"GitLab CI が実行するﾌｧｲﾙの上限 2000 KB を超える"},
        {PipelineEngine::Azure, 2000000, L"Azure Pipelines が実行するﾌｧｲﾙの上限 2000 KB を超える"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.engine));
        EXPECT_EQ(FileTooLargeLine(c.engine, L"ci\\lumbrel.yml", c.mostBytes), L"");
        const std::wstring line = FileTooLargeLine(c.engine, L"ci\\lumbrel.yml", c.mostBytes + 1);
        EXPECT_TRUE(line.starts_with(L"ﾊﾟｲﾌﾟﾗｲﾝ ci\\lumbrel.yml は " +
                                     std::to_wstring(c.mostBytes / 1000 + 1) + L" KB になり、"))
            << ToUtf8(line);
        EXPECT_NE(line.find(c.says), std::wstring::npos) << ToUtf8(line);
        EXPECT_NE(line.find(L"/agents を減らすか、/only でｼﾞｮﾌﾞを手で書いてください。"), std::wstring::npos);
        EXPECT_EQ(line.find(L'\n'), std::wstring::npos);
    }
}

}  // namespace
}  // namespace lumbrel

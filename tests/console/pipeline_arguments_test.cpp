// The switches of several agents: /pipeline and what it plans with, and a
// job's /only and /register.
#include <gtest/gtest.h>

#include "console/batch_arguments.h"

namespace lumbrel {
namespace {

TEST(PipelineArguments, TheSwitchesOfAPipelineAndOfAJob) {
    const ParsedArguments pipeline =
        ParseBatchArguments({L"/pipeline", L"GitLab", L"ci\\child.yml", L"/make32", L"src", L"-AGENTS", L"4",
                             L"/job-overhead", L"30", L"/tags", L"vb6,windows", L"/durations", L"a.json",
                             L"/durations", L"b.json", L"/jobs", L"4"});
    ASSERT_TRUE(pipeline.arguments) << testing::PrintToString(pipeline.error);
    EXPECT_EQ(pipeline.arguments->pipelineEngine, L"gitlab");
    EXPECT_EQ(pipeline.arguments->pipelineFile, L"ci\\child.yml");
    EXPECT_EQ(pipeline.arguments->directory, L"src");
    EXPECT_EQ(pipeline.arguments->agents, 4);
    EXPECT_EQ(pipeline.arguments->jobOverheadSeconds, 30u);
    EXPECT_EQ(pipeline.arguments->tags, (std::vector<std::wstring>{L"vb6", L"windows"}));
    EXPECT_EQ(pipeline.arguments->durationTraces, (std::vector<std::wstring>{L"a.json", L"b.json"}));

    const ParsedArguments job =
        ParseBatchArguments({L"/make32", L"src", L"/only", L"App\\App.vbp;Core\\Core.vbp", L"/register"});
    ASSERT_TRUE(job.arguments) << testing::PrintToString(job.error);
    EXPECT_EQ(job.arguments->only, L"App\\App.vbp;Core\\Core.vbp");
    EXPECT_TRUE(job.arguments->registerOutputs);
    EXPECT_TRUE(job.arguments->pipelineEngine.empty());

    const ParsedArguments plain = ParseBatchArguments({L"/make32", L"src"});
    ASSERT_TRUE(plain.arguments);
    EXPECT_EQ(plain.arguments->agents, 1);
    EXPECT_EQ(plain.arguments->jobOverheadSeconds, 60u);
    EXPECT_FALSE(plain.arguments->registerOutputs);
    EXPECT_TRUE(plain.arguments->only.empty());
}

TEST(PipelineArguments, WhatDoesNotGoTogetherIsRefusedWithWhatToDo) {
    const struct {
        std::vector<std::wstring> args;
        const wchar_t* saying;
    } cases[] = {
        {{L"/pipeline", L"jenkins", L"x.yml", L"/make32", L"src"}, L"/pipeline の値 jenkins は使えません"},
        {{L"/make32", L"src", L"/pipeline", L"gitlab"}, L"/pipeline の後に値が2つありません"},
        {{L"/pipeline", L"gitlab", L"x.yml", L"src"}, L"ﾋﾞﾙﾀﾞが指定されていません"},
        {{L"/pipeline", L"gitlab", L"x.yml", L"/make32", L"src", L"/agents", L"0"},
         L"/agents の値 0 は使えません"},
        {{L"/pipeline", L"gitlab", L"x.yml", L"/make32", L"src", L"/agents", L"257"}, L"/agents の値 257"},
        {{L"/make32", L"src", L"/agents", L"4"}, L"/pipeline と一緒にだけ"},
        {{L"/make32", L"src", L"/tags", L"vb6"}, L"/pipeline と一緒にだけ"},
        {{L"/pipeline", L"gitlab", L"x.yml", L"/make32", L"src", L"/junit", L"r.xml"},
         L"/junit、/log、/trace"},
        {{L"/pipeline", L"gitlab", L"x.yml", L"/make32", L"src", L"/only", L"A.vbp"},
         L"/only と /register は"},
        {{L"/pipeline", L"gitlab", L"x.yml", L"/plan", L"src"}, L"/list や /plan と一緒には"},
        {{L"/pipeline", L"gitlab", L"x.yml", L"/make32", L"src", L"/tags", L"vb6,,win"},
         L"/tags の値 vb6,,win"},
        {{L"/make32", L"src", L"/only", L"@"}, L"/only @FILE の形"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedArguments parsed = ParseBatchArguments(c.args);
        EXPECT_FALSE(parsed.arguments);
        EXPECT_NE(parsed.error.find(c.saying), std::wstring::npos) << testing::PrintToString(parsed.error);
    }
}

}  // namespace
}  // namespace lumbrel

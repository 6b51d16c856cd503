// The command line of LumbrelBatch.exe: what it takes, and for odd input the
// message that says what was wrong and what to do.
#include <gtest/gtest.h>

#include "console/batch_arguments.h"

namespace lumbrel {
namespace {

TEST(BatchArgumentsTest, TakesEverySwitchInAnyCaseAndOrder) {
    const ParsedArguments parsed = ParseBatchArguments(
        {L"C:\\Work Files", L"-MAKE16", L"/Scope", L"2", L"/JUNIT", L"r&d.xml", L"/log", L"build.log",
         L"/TimeOut", L"90", L"/capture", L"/Exclude", L"*.old", L"-EXCLUDE", L"obj"});
    ASSERT_TRUE(parsed.arguments) << testing::PrintToString(parsed.error);
    const BatchArguments& a = *parsed.arguments;
    EXPECT_EQ(a.use32, false);
    EXPECT_EQ(a.directory, L"C:\\Work Files");
    EXPECT_EQ(a.scope, 2);
    EXPECT_EQ(a.junitPath, L"r&d.xml");
    EXPECT_EQ(a.logPath, L"build.log");
    EXPECT_EQ(a.timeoutSeconds, 90u);
    EXPECT_TRUE(a.capture);
    EXPECT_EQ(a.excludedFolders, (std::vector<std::wstring>{L"*.old", L"obj"}));
}

TEST(BatchArgumentsTest, DefaultsAreAllLevelsNoReportsAndTheSettingsFilesLimits) {
    const ParsedArguments parsed = ParseBatchArguments({L"/make32", L"D:\\src"});
    ASSERT_TRUE(parsed.arguments);
    EXPECT_EQ(parsed.arguments->use32, true);
    EXPECT_EQ(parsed.arguments->scope, 0);
    EXPECT_TRUE(parsed.arguments->junitPath.empty());
    EXPECT_TRUE(parsed.arguments->logPath.empty());
    EXPECT_FALSE(parsed.arguments->timeoutSeconds);
    EXPECT_FALSE(parsed.arguments->capture);
    EXPECT_FALSE(parsed.arguments->listOnly);
    EXPECT_TRUE(parsed.arguments->excludedFolders.empty());

    // Listing builds nothing, so it needs no builder.
    const ParsedArguments listing = ParseBatchArguments({L"/list", L"D:\\src"});
    ASSERT_TRUE(listing.arguments);
    EXPECT_FALSE(listing.arguments->use32);
    // The largest limit whose milliseconds still fit a wait, and 0 for none.
    EXPECT_EQ(ParseBatchArguments({L"/make32", L"D:\\", L"/timeout", L"4294967"}).arguments->timeoutSeconds,
              4294967u);
    EXPECT_EQ(ParseBatchArguments({L"/make32", L"D:\\", L"/timeout", L"0"}).arguments->timeoutSeconds, 0u);
}

// The whole command line as the C runtime splits it, but a quoted argument's
// final backslash stays a backslash wherever the argument stands.
TEST(BatchArgumentsTest, TheCommandLineIsSplitWithTheQuotedFinalBackslashKept) {
    const struct {
        const wchar_t* line;
        std::vector<std::wstring> args;
    } cases[] = {
        {LR"("C:\Tools\LumbrelBatch.exe" /make32 "C:\Work Files\")", {L"/make32", L"C:\\Work Files\\"}},
        {LR"(LumbrelBatch /make32 "C:\Work Files\" /junit r.xml)",
         {L"/make32", L"C:\\Work Files\\", L"/junit", L"r.xml"}},
        {LR"(LumbrelBatch /make32 "C:\Work Files\"	/list)", {L"/make32", L"C:\\Work Files\\", L"/list"}},
        {LR"(LumbrelBatch "C:\A B\\" "D:\x y" C:\plain\)", {L"C:\\A B\\", L"D:\\x y", L"C:\\plain\\"}},
        {LR"(LumbrelBatch  "" a"b c"d  )", {L"", L"ab cd"}},
        // An escaped quote inside an argument stays a quote: the directory's check says what to do.
        {LR"(LumbrelBatch "C:\a\"b" x)", {L"C:\\a\"b", L"x"}},
        {LR"(LumbrelBatch C:\a\"b)", {L"C:\\a\"b"}},
        {LR"("C:\Program Files\LumbrelBatch.exe")", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

TEST(BatchArgumentsTest, HelpAsksForTheUsageOnly) {
    for (const wchar_t* help : {L"/?", L"-help", L"/HELP", L"-h", L"/h", L"/H", L"--help", L"--HELP"}) {
        const ParsedArguments parsed = ParseBatchArguments({help, L"/bogus"});
        EXPECT_TRUE(parsed.help) << testing::PrintToString(help);
        EXPECT_FALSE(parsed.arguments);
    }
    // Only the GNU form takes two dashes.
    EXPECT_FALSE(ParseBatchArguments({L"/-help"}).help);
}

// Each line of the usage that names one of these says the other too.
TEST(BatchArgumentsTest, TheUsageNamesBothStopKeysAndThatListAndPlanNeedNoBuilder) {
    const std::wstring usage = kBatchUsage;
    const auto lineOf = [&](const std::wstring& start) {
        const size_t at = usage.find(start);
        if (at == std::wstring::npos) return std::wstring();
        // A switch's text goes on over the indented lines below it.
        size_t end = usage.find(L'\n', at);
        while (end != std::wstring::npos && usage.compare(end + 1, 21, std::wstring(21, L' ')) == 0)
            end = usage.find(L'\n', end + 1);
        return usage.substr(at, end - at);
    };
    EXPECT_NE(lineOf(L"130 ").find(L"Ctrl+Break"), std::wstring::npos) << testing::PrintToString(lineOf(L"130 "));
    for (const wchar_t* mode : {L"  /list ", L"  /plan "}) {
        const std::wstring line = lineOf(mode);
        EXPECT_NE(line.find(L"/make32 も /make16 も不要"), std::wstring::npos) << testing::PrintToString(line);
    }
}

TEST(BatchArgumentsTest, OddInputIsRefusedWithWhatWasWrongAndWhatToDo) {
    const struct {
        std::vector<std::wstring> args;
        std::vector<std::wstring> saying;  // every one of these is in the message
    } cases[] = {
        {{}, {L"引数がありません", L"/make32 か /make16"}},
        {{L"D:\\src"}, {L"ﾋﾞﾙﾀﾞが指定されていません", L"/make32 か /make16 を指定"}},
        {{L"/make32"}, {L"ﾃﾞｨﾚｸﾄﾘが指定されていません"}},
        {{L"/make32", L""}, {L"ﾃﾞｨﾚｸﾄﾘが指定されていません"}},
        {{L"/make32", L"/make16", L"D:\\src"}, {L"一緒に指定できません", L"どちらか一方"}},
        {{L"/make32", L"/MAKE32", L"D:\\src"}, {L"/MAKE32 が2回指定されています", L"1回だけ"}},
        {{L"/make32", L"D:\\src", L"/scope", L"1", L"/scope", L"2"}, {L"/scope が2回"}},
        {{L"/make32", L"D:\\Work", L"Files"}, {L"ﾃﾞｨﾚｸﾄﾘが2つ", L"D:\\Work と Files", L"\"\" で囲みます"}},
        {{L"/make32", L"D:\\src", L"/fast"}, {L"不明なｽｲｯﾁです: /fast", L"使い方"}},
        {{L"/make32", L"D:\\src", L"/scope"}, {L"/scope の後に値がありません", L"/scope 0|1|2 の形"}},
        {{L"/make32", L"D:\\src", L"/scope", L"/list"}, {L"/scope の後に値がありません"}},
        {{L"/make32", L"D:\\src", L"/scope", L"3"},
         {L"/scope の値 3 は使えません", L"0 (ｶﾚﾝﾄ + 全ｻﾌﾞﾃﾞｨﾚｸﾄﾘ)"}},
        {{L"/make32", L"D:\\src", L"/scope", L"-1"}, {L"/scope の値 -1 は使えません"}},
        {{L"/make32", L"D:\\src", L"/timeout", L"-5"}, {L"/timeout の値 -5 は秒数として使えません"}},
        {{L"/list", L"D:\\src", L"/junit", L"r.xml"}, {L"/junit のﾌｧｲﾙは書かれません", L"/list を外す"}},
        {{L"/list", L"D:\\src", L"/log", L"b.log"}, {L"/log のﾌｧｲﾙは書かれません"}},
        {{L"/plan", L"D:\\src", L"/junit", L"r.xml"}, {L"/junit のﾌｧｲﾙは書かれません", L"/plan を外す"}},
        {{L"/plan", L"D:\\src", L"/trace", L"t.json"}, {L"/trace のﾌｧｲﾙは書かれません", L"/plan を外す"}},
        {{L"/list", L"D:\\src", L"/trace", L"t.json"}, {L"/trace のﾌｧｲﾙは書かれません", L"/list を外す"}},
        {{L"/plan", L"D:\\src", L"/log", L"b.log"}, {L"/log のﾌｧｲﾙは書かれません", L"/plan を外す"}},
        {{L"/make32", L"D:\\src", L"/exclude"}, {L"/exclude の後に値がありません", L"/exclude NAME の形"}},
        {{L"/make32", L"D:\\src", L"/exclude", L"old\\copy"},
         {L"/exclude の値 old\\copy はﾌｫﾙﾀﾞ名ではありません"}},
        {{L"/make32", L"D:\\src", L"/junit"}, {L"/junit の後に値がありません", L"/junit FILE の形"}},
        {{L"/make32", L"D:\\src", L"/log", L""}, {L"/log の後に値がありません"}},
        {{L"/make32", L"D:\\src", L"/timeout", L"1.5"},
         {L"/timeout の値 1.5 は秒数として使えません", L"整数"}},
        {{L"/make32", L"D:\\src", L"/timeout", L"4294968"}, {L"/timeout の値 4294968"}},
        {{L"/make32", L"D:\\src", L"/timeout", L" 5"}, {L"/timeout の値  5"}},
        {{L"/make32", L"D:\\src", L"/timeout"}, {L"/timeout SECONDS の形"}},
        {{L"/make32", L"D:\\src", L"/order", L"tree"}, {L"/order の値 tree は使えません", L"list", L"deps"}},
        {{L"/make32", L"D:\\src", L"/order"}, {L"/order list|deps の形"}},
        {{L"/make32", L"D:\\src", L"/refs", L"off"}, {L"/refs の値 off は使えません", L"check", L"ignore"}},
        {{L"/make32", L"D:\\src", L"/refs"}, {L"/refs check|ignore の形"}},
        {{L"/make32", L"D:\\src", L"/jobs", L"0"}, {L"/jobs の値 0 は使えません", L"1 から 16"}},
        {{L"/make32", L"D:\\src", L"/jobs", L"17"}, {L"/jobs の値 17"}},
        {{L"/make32", L"D:\\src", L"/jobs", L"4x"}, {L"/jobs の値 4x"}},
        {{L"/make32", L"D:\\src", L"/jobs", L"-2"}, {L"/jobs の値 -2 は使えません"}},
        {{L"/make32", L"D:\\src", L"/jobs"}, {L"/jobs N の形"}},
        {{L"/make32", L"D:\\src", L"/changed", L"/CHANGED"}, {L"/CHANGED が2回"}},
        {{L"/make32", L"D:\\src", L"/dialogs", L"close"},
         {L"/dialogs の値 close は使えません", L"end", L"wait"}},
        {{L"/make32", L"D:\\src", L"/dialogs"}, {L"/dialogs end|wait の形"}},
        {{L"D:\\src", L"/order", L"deps"}, {L"ﾋﾞﾙﾀﾞが指定されていません", L"/plan"}},
        // An escaped quote swallowed the switches after it into the directory.
        {{L"/make32", L"C:\\Work Files\" /scope 1"},
         {L"ﾃﾞｨﾚｸﾄﾘに \" が含まれています", L"\" の直前の \\ を外す"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedArguments parsed = ParseBatchArguments(c.args);
        EXPECT_FALSE(parsed.arguments);
        EXPECT_FALSE(parsed.help);
        for (const std::wstring& part : c.saying)
            EXPECT_NE(parsed.error.find(part), std::wstring::npos) << testing::PrintToString(parsed.error);
    }
}

// A value may start as a switch does: "/builds/trace.txt" is a path from the
// current drive's root on Windows, "-old" a folder's name. Only a switch of
// ours in a value's place means the value was left out.
TEST(BatchArgumentsTest, AValueMayStartLikeASwitchUnlessItNamesOne) {
    const struct {
        std::vector<std::wstring> args;
        std::wstring BatchArguments::*path;
        const wchar_t* value;
    } taken[] = {
        {{L"/make32", L"D:\\src", L"/trace", L"/builds/trace.txt"},
         &BatchArguments::tracePath,
         L"/builds/trace.txt"},
        {{L"/make32", L"D:\\src", L"-junit", L"-report.xml"}, &BatchArguments::junitPath, L"-report.xml"},
        {{L"/make32", L"D:\\src", L"/log", L"/FAST"}, &BatchArguments::logPath, L"/FAST"},
        {{L"/pipeline", L"azure", L"/ci/vb6.yml", L"/make32", L"src"},
         &BatchArguments::pipelineFile,
         L"/ci/vb6.yml"},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedArguments parsed = ParseBatchArguments(c.args);
        ASSERT_TRUE(parsed.arguments) << testing::PrintToString(parsed.error);
        EXPECT_EQ((*parsed.arguments).*c.path, c.value);
    }
    const ParsedArguments repeated =
        ParseBatchArguments({L"/pipeline", L"gitlab", L"x.yml", L"/make32", L"src", L"/durations",
                             L"/a/1.json", L"/durations", L"-2.json"});
    ASSERT_TRUE(repeated.arguments) << testing::PrintToString(repeated.error);
    EXPECT_EQ(repeated.arguments->durationTraces, (std::vector<std::wstring>{L"/a/1.json", L"-2.json"}));
    EXPECT_EQ(ParseBatchArguments({L"/make32", L"D:\\src", L"/exclude", L"-old"}).arguments->excludedFolders,
              std::vector<std::wstring>{L"-old"});

    const struct {
        std::vector<std::wstring> args;
        const wchar_t* saying;
    } leftOut[] = {
        {{L"/make32", L"D:\\src", L"/junit", L"/LOG", L"b.log"}, L"/junit の後に値がありません"},
        {{L"/make32", L"D:\\src", L"/trace", L"-changed"}, L"/trace の後に値がありません"},
        {{L"/make32", L"D:\\src", L"/log", L"--help"}, L"/log の後に値がありません"},
        {{L"/make32", L"D:\\src", L"/timeout", L"/?"}, L"/timeout の後に値がありません"},
        {{L"/make32", L"src", L"/pipeline", L"gitlab", L"-plan"}, L"/pipeline の後に値が2つありません"},
    };
    for (const auto& c : leftOut) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedArguments parsed = ParseBatchArguments(c.args);
        EXPECT_FALSE(parsed.arguments);
        EXPECT_FALSE(parsed.help);
        EXPECT_NE(parsed.error.find(c.saying), std::wstring::npos) << testing::PrintToString(parsed.error);
    }
}

// A box ends its build unless /dialogs wait says to wait for it.
TEST(BatchArgumentsTest, DialogsEndUnlessTheyAreToBeWaitedFor) {
    EXPECT_FALSE(ParseBatchArguments({L"/make32", L"D:\\src"}).arguments->waitOnDialogs);
    EXPECT_TRUE(ParseBatchArguments({L"/make32", L"D:\\src", L"-Dialogs", L"WAIT"}).arguments->waitOnDialogs);
    EXPECT_FALSE(ParseBatchArguments({L"/make32", L"D:\\src", L"/dialogs", L"end"}).arguments->waitOnDialogs);
}

TEST(BatchArgumentsTest, PlanSwitchesOverrideTheSettingsOnlyWhereGiven) {
    const struct {
        std::vector<std::wstring> args;
        std::optional<bool> dependencyOrder;
        std::optional<bool> skipUpToDate;
        bool planOnly;
        std::optional<int> jobs;
        std::optional<bool> checkReferences = std::nullopt;
    } cases[] = {
        {{L"/make32", L"D:\\src"}, std::nullopt, std::nullopt, false, std::nullopt},
        {{L"/make32", L"D:\\src", L"/order", L"deps", L"/changed", L"/jobs", L"4"}, true, true, false, 4},
        {{L"-ORDER", L"List", L"/make16", L"D:\\src", L"/Jobs", L"16"}, false, std::nullopt, false, 16},
        {{L"/make32", L"D:\\src", L"/jobs", L"01"}, std::nullopt, std::nullopt, false, 1},
        // The plan builds nothing, so it needs no builder.
        {{L"/plan", L"D:\\src", L"/order", L"DEPS"}, true, std::nullopt, true, std::nullopt},
        {{L"/make32", L"D:\\src", L"/refs", L"IGNORE"}, std::nullopt, std::nullopt, false, std::nullopt, false},
        {{L"/plan", L"D:\\src", L"-refs", L"check"}, std::nullopt, std::nullopt, true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedArguments parsed = ParseBatchArguments(c.args);
        ASSERT_TRUE(parsed.arguments) << testing::PrintToString(parsed.error);
        EXPECT_EQ(parsed.arguments->dependencyOrder, c.dependencyOrder);
        EXPECT_EQ(parsed.arguments->skipUpToDate, c.skipUpToDate);
        EXPECT_EQ(parsed.arguments->planOnly, c.planOnly);
        EXPECT_EQ(parsed.arguments->jobs, c.jobs);
        EXPECT_EQ(parsed.arguments->checkReferences, c.checkReferences);
    }
}

}  // namespace
}  // namespace lumbrel

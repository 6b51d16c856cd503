// A builder that stands on the IDE's load-error box, through the real
// LumbrelBatch.exe: the box ends its build with its text while the other
// lane goes on; with /dialogs wait the build waits until its time limit,
// and the record keeps what the box said.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "batch/standin_fixture.h"
#include "console/junit_reader.h"
#include "e2e/console_batch_driver.h"
#include "e2e/standin_tree_fixture.h"
#include "support/temp_tree.h"
#include "support/wait_until.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// Load.vbp stands on the box; the three others build beside it in the second lane.
class DialogEndToEndTest : public test::StandinTreeTest {
protected:
    void SetUp() override {
        StandinTreeTest::SetUp();
        Make(L"A_Load.vbp", "Type=Exe\r\nExeName32=\"Load.exe\"\r\nStandinLoadErrorBox=1\r\n");
        for (const wchar_t* name : {L"B1", L"B2", L"B3"})
            Make(std::wstring(name) + L".vbp", "Type=Exe\r\nExeName32=\"" + ToAnsi(name) + ".exe\"\r\n");
    }

    // A time limit far past what a box needs to be seen, so a batch that
    // failed to see it ends anyway, as 時間切れ.
    test::ConsoleBatchRun Build(const std::vector<std::wstring>& more) const {
        std::vector<std::wstring> args{L"/make32", Tree(),   L"/jobs", L"2",
                                       L"/junit",  Report(), L"/log",  Log()};
        args.insert(args.end(), more.begin(), more.end());
        return test::RunConsoleBatch(args, workspace.Path(L""), 300s);
    }
    // The lines under the record's line of that project, up to the next one that is not indented.
    std::vector<std::wstring> RecordedUnder(const std::wstring& project) const {
        const std::vector<std::wstring> lines = LogLines();
        std::vector<std::wstring> under;
        bool in = false;
        for (const std::wstring& line : lines) {
            if (in && !line.starts_with(L"    ")) break;
            if (in) under.push_back(line);
            if (!line.starts_with(L" ") && line.ends_with(L"  " + project)) in = true;
        }
        return under;
    }
    std::wstring BoxText() const {
        return L"Errors during load. Refer to '" + Project(L"A_Load.log") + L"' for details.";
    }
};

TEST_F(DialogEndToEndTest, TheLoadBoxEndsItsBuildWithItsTextAndTheOtherLaneGoesOn) {
    const test::ConsoleBatchRun run = Build({L"/timeout", L"240"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.out);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), L"正常終了 3、異常終了 1、時間切れ 0、未実行 0")
        << testing::PrintToString(run.out);
    EXPECT_TRUE(Contains(run.err, Project(L"A_Load.vbp") +
                                      L": ﾀﾞｲｱﾛｸﾞで止まっていたため終了させました: "
                                      L"Microsoft Visual Basic / " +
                                      BoxText()))
        << testing::PrintToString(run.err);

    const std::vector<std::wstring> under = RecordedUnder(Project(L"A_Load.vbp"));
    ASSERT_GE(under.size(), 3u) << testing::PrintToString(LogLines());
    EXPECT_EQ(under[0], L"    ﾀﾞｲｱﾛｸﾞで止まっていたため終了させました:");
    EXPECT_EQ(under[1], L"        Microsoft Visual Basic");
    EXPECT_EQ(under[2], L"        " + BoxText());

    const test::ReadReport junit = test::ReadJUnitReport(Report());
    ASSERT_TRUE(junit.parsed) << testing::PrintToString(junit.error);
    ASSERT_EQ(junit.cases.size(), 4u);
    ASSERT_TRUE(junit.cases[0].failed);
    EXPECT_TRUE(junit.cases[0]
                    .failure.at(L"message")
                    .starts_with(L"異常終了 (ﾀﾞｲｱﾛｸﾞ: Microsoft Visual Basic / " + BoxText()))
        << testing::PrintToString(junit.cases[0].failure.at(L"message"));
    // The parser gives the body's line ends as LF.
    EXPECT_TRUE(Contains(junit.cases[0].failureText, L"Microsoft Visual Basic\n" + BoxText()))
        << testing::PrintToString(junit.cases[0].failureText);
    for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(junit.cases[i].failed) << i;
    // Nothing of the ended builder is left.
    EXPECT_TRUE(test::WaitUntil([&] { return !FindWindowW(nullptr, L"Microsoft Visual Basic"); }));
}

// /dialogs wait keeps today's wait: the time limit ends the build, and the
// box's texts go into the record under it, before anything else.
TEST_F(DialogEndToEndTest, WithDialogsWaitTheTimeLimitEndsItAndTheRecordKeepsTheBoxsTexts) {
    const test::ConsoleBatchRun run = Build({L"/dialogs", L"wait", L"/timeout", L"15"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << testing::PrintToString(run.out);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), L"正常終了 3、異常終了 0、時間切れ 1、未実行 0")
        << testing::PrintToString(run.out);
    const std::vector<std::wstring> under = RecordedUnder(Project(L"A_Load.vbp"));
    ASSERT_GE(under.size(), 3u) << testing::PrintToString(LogLines());
    EXPECT_EQ(under[0], L"    終了させたときに表示されていたｳｨﾝﾄﾞｳ:");
    EXPECT_EQ(under[1], L"        Microsoft Visual Basic");
    EXPECT_EQ(under[2], L"        " + BoxText());
}

}  // namespace
}  // namespace lumbrel

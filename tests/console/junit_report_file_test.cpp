// The JUnit report kept on disk while a run goes: valid from before the first
// build, brought up to date after each builder and otherwise at most a second
// late, every version complete, and what goes wrong said with the system's reason. And the projects' class names
// and the reasons for a project that got no builder.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "console/junit_reader.h"
#include "console/junit_report_file.h"
#include "support/temp_tree.h"
#include "support/test_services.h"
#include "support/wait_until.h"
#include "toolkit/encoding.h"
#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {
namespace {

class JUnitReportFileTest : public testing::Test {
protected:
    JUnitReportFileTest() { errorsFile = tree.Path(L"errors.txt"); }

    std::wstring Errors() {
        errors.reset();
        errorsHandle.reset();
        return FromUtf8(test::ReadBytes(errorsFile));
    }

    test::TestServices services;
    test::TempTree tree;
    std::wstring errorsFile;
    FileHandle errorsHandle{CreateFileW(tree.Path(L"errors.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    std::optional<TextOutput> errors{std::in_place, errorsHandle.get()};
};

TEST_F(JUnitReportFileTest, EveryVersionIsACompleteReportOfWhatHasEnded) {
    const std::wstring base = tree.Path(L"Src\\");
    const std::vector<std::wstring> projects = {base + L"a.vbp", base + L"b.vbp", base + L"sub\\c.vbp"};
    const std::wstring path = tree.Path(L"report.xml");
    test::WriteBytes(path, "an older run's report");
    JUnitSuite suite;
    suite.name = L"Src";
    JUnitReportFile report(path, suite, projects, base, services, *errors);

    auto expectSkipped = [&](std::vector<bool> skipped) {
        const test::ReadReport read = test::ReadJUnitReport(path);
        ASSERT_TRUE(read.parsed) << testing::PrintToString(read.error);
        EXPECT_EQ(read.suite.at(L"tests"), L"3");
        ASSERT_EQ(read.cases.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read.cases[i].skipped, skipped[i]) << i;
            if (skipped[i]) {
                EXPECT_EQ(read.cases[i].skip.at(L"message"), L"未実行");
            }
        }
        EXPECT_FALSE(test::FileExists(path + L".tmp")) << "the temporary file was left";
    };
    expectSkipped({true, true, true});  // before the first build

    ProjectEnd failed;
    failed.build.exitCode = 1;
    report.ProjectEnded(1, failed, 1500);
    expectSkipped({true, false, true});
    ProjectEnd built = EndOfKind(EndKind::Built);
    built.build.outcome = BuildOutcome::Built;
    built.build.exitCode = 0;
    report.ProjectEnded(0, built, 2500);
    EXPECT_TRUE(report.Finish(3000));
    expectSkipped({false, false, true});
    const test::ReadReport read = test::ReadJUnitReport(path);
    EXPECT_EQ(read.suite.at(L"failures"), L"1");
    EXPECT_EQ(read.suite.at(L"time"), L"3.000");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(JUnitReportFileTest, AReportThatCannotBeWrittenIsSaidOnceWithTheSystemsReasonAndAtTheEnd) {
    const std::wstring path = tree.Path(L"Gone\\report.xml");
    JUnitReportFile report(path, JUnitSuite{}, {tree.Path(L"a.vbp")}, tree.root(), services, *errors);
    ProjectEnd failed;
    failed.build.exitCode = 1;
    report.ProjectEnded(0, failed, 10);
    EXPECT_FALSE(report.Finish(20));
    const std::wstring said = Errors();
    const std::wstring reason = SystemMessage(ERROR_PATH_NOT_FOUND);
    EXPECT_NE(reason, L"ｴﾗｰ 3") << "no system text";
    EXPECT_EQ(said, L"JUnit ﾚﾎﾟｰﾄを書けません: " + path + L" (" + reason +
                        L")。ﾋﾞﾙﾄﾞは続け、この後も書き直しを試みます。\r\n"
                        L"JUnit ﾚﾎﾟｰﾄを書けませんでした: " +
                        path + L" (" + reason + L")\r\n");
}

// The report is rewritten after a project that ran a builder; a project that
// ended without one waits for the next write, which comes once a second has
// passed since the last one, and always at the end.
TEST_F(JUnitReportFileTest, RewrittenAfterEachBuilderOtherwiseAtMostOnceASecondAndAtTheEnd) {
    std::vector<std::wstring> projects;
    for (const wchar_t* name : {L"a.vbp", L"b.vbp", L"c.vbp", L"d.vbp", L"e.vbp", L"f.vbp"})
        projects.push_back(tree.Path(name));
    const std::wstring path = tree.Path(L"report.xml");
    services.clock = 10000u;
    JUnitReportFile report(path, JUnitSuite{}, projects, tree.root(), services, *errors);
    ProjectEnd built = EndOfKind(EndKind::Built);
    built.build.outcome = BuildOutcome::Built;
    built.build.exitCode = 0;
    const ProjectEnd notStarted = EndOfKind(EndKind::CouldNotStart);  // no builder ran
    const ProjectEnd upToDate = EndOfKind(EndKind::UpToDate);
    const struct {
        std::uint32_t clock;
        std::function<void()> step;
        const char* what;
        const wchar_t* written;  // the cases as the file then has them: 未実行, up to date, passed, failed
    } steps[] = {
        {10100, [&] { report.ProjectEnded(0, upToDate, 100); }, "up to date", L"------"},
        {10200, [&] { report.ProjectEnded(1, built, 200); }, "built", L"up----"},
        {10300, [&] { report.ProjectEnded(2, notStarted, 300); }, "not started", L"up----"},
        {11199, [&] { report.ProjectEnded(3, upToDate, 1199); }, "999 ms after the write", L"up----"},
        {11200, [&] { report.ProjectEnded(4, upToDate, 1200); }, "a second after it", L"upfuu-"},
        {11300, [&] { report.ProjectEnded(5, notStarted, 1300); }, "not started", L"upfuu-"},
        {11301, [&] { EXPECT_TRUE(report.Finish(1301)); }, "the end", L"upfuuf"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        services.clock = step.clock;
        step.step();
        const test::ReadReport read = test::ReadJUnitReport(path);
        ASSERT_TRUE(read.parsed) << testing::PrintToString(read.error);
        std::wstring cases;
        for (const test::ReadTestCase& testCase : read.cases)
            cases += testCase.failed    ? L'f'
                     : !testCase.skipped ? L'p'
                     : testCase.skip.at(L"message") == L"未実行" ? L'-'
                                                                : L'u';
        EXPECT_EQ(cases, step.written);
    }
    EXPECT_EQ(test::ReadJUnitReport(path).suite.at(L"time"), L"1.301");
}

// A change that waits is written by the run's wait for its builders, which
// lets the thread's messages through, even when no project ends after it.
TEST_F(JUnitReportFileTest, AChangeThatWaitsIsWrittenOnceASecondHasPassedWithNoFurtherProject) {
    const std::wstring path = tree.Path(L"report.xml");
    services.clock = 5000u;
    JUnitReportFile report(path, JUnitSuite{}, {tree.Path(L"a.vbp"), tree.Path(L"b.vbp")}, tree.root(),
                           services, *errors);
    const auto firstSkipped = [&] {
        const test::ReadReport read = test::ReadJUnitReport(path);
        return read.parsed && read.cases.size() == 2 && read.cases[0].skipped &&
               read.cases[0].skip.at(L"message") == L"最新";
    };
    services.clock = 5100u;
    report.ProjectEnded(0, EndOfKind(EndKind::UpToDate), 100);
    ASSERT_FALSE(firstSkipped());
    // The clock stands still: whatever the thread's messages bring, nothing is due.
    MSG message;
    const auto pump = [&] {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    };
    pump();
    EXPECT_FALSE(firstSkipped());
    services.clock = 6100u;
    EXPECT_TRUE(test::WaitUntil([&] {
        pump();
        return firstSkipped();
    }));
}

// A write refused by a reader that holds the report open (without letting it
// be replaced) is tried again a second later, with no further project.
TEST_F(JUnitReportFileTest, AWriteThatAReaderRefusedIsTriedAgainASecondLater) {
    const std::wstring path = tree.Path(L"report.xml");
    services.clock = 7000u;
    JUnitReportFile report(path, JUnitSuite{}, {tree.Path(L"a.vbp")}, tree.root(), services, *errors);
    const auto built = [&] {
        const test::ReadReport read = test::ReadJUnitReport(path);
        return read.parsed && read.cases.size() == 1 && !read.cases[0].skipped;
    };
    ProjectEnd build = EndOfKind(EndKind::Built);
    build.build.outcome = BuildOutcome::Built;
    build.build.exitCode = 0;
    {
        const FileHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(reader);
        report.ProjectEnded(0, build, 100);
    }
    ASSERT_FALSE(built()) << "the reader did not keep the file from being replaced";
    services.clock = 8000u;
    MSG message;
    EXPECT_TRUE(test::WaitUntil([&] {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        return built();
    }));
    EXPECT_NE(Errors().find(L"JUnit ﾚﾎﾟｰﾄを書けません: "), std::wstring::npos);
}

// Jenkins takes the part of a class name after its last dot for the class and
// the rest for the package: neither may come out empty or torn.
// The failure carries the beginning of the error text, never half a character,
// and says what it left out: its own cut, or the record's at a megabyte.
TEST(JUnitFailureText, CarriesTheBeginningOfTheErrorTextAndSaysWhatWasLeftOut) {
    // 65,535 characters, then an emoji whose second half would be the 65,537th.
    const std::wstring longText = std::wstring(65535, L'x') + L"\U0001F600" + std::wstring(10, L'y');
    struct Case {
        std::wstring errorText;
        std::uint64_t bytesLeftOut;
        std::wstring expected;
    } cases[] = {
        {L"Compile error\r\n", 0, L"Compile error\r\n"},
        {longText, 0,
         std::wstring(65535, L'x') +
             L"\r\n(ｴﾗｰ内容は先頭の 65535 文字だけを載せました。残りの 12 文字はﾋﾞﾙﾄﾞﾛｸﾞにあります)"},
        {L"Compile error", 42,
         L"Compile error\r\n(ｴﾗｰ内容は先頭の 1 MB だけを記録しました。残りの 42ﾊﾞｲﾄは省略しました)"},
    };
    for (const Case& c : cases) {
        ProjectEnd end;
        end.build.exitCode = 1;
        end.build.errorText = c.errorText;
        end.build.errorBytesLeftOut = c.bytesLeftOut;
        const JUnitCase testCase = EndedCase(L"C:\\Src\\a.vbp", L"C:\\Src\\", end);
        EXPECT_EQ(testCase.text, c.expected) << c.errorText.size() << " characters, " << c.bytesLeftOut;
    }
}

TEST(JUnitCaseNames, AProjectDirectlyInTheDirectoryIsOfTheDirectorysOwnName) {
    const struct {
        const wchar_t* base;
        const wchar_t* relative;
        const wchar_t* classname;
    } cases[] = {
        {L"C:\\Work\\App.Client\\", L"a.vbp", L"App_Client"},
        {L"C:\\Work\\Src\\", L"a.vbp", L"Src"},
        {L"C:\\", L"a.vbp", L"C"},
        {L"\\\\server\\share\\", L"a.vbp", L"share"},
        {L"C:\\Work\\Src\\", L"sub\\deeper\\a.vbp", L"sub\\deeper"},
        {L"C:\\Work\\Src\\", L"App.Client\\v1.2\\a.vbp", L"App_Client\\v1_2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.base) + c.relative));
        const JUnitCase testCase = NotRunCase(std::wstring(c.base) + c.relative, c.base);
        EXPECT_EQ(testCase.name, c.relative);
        EXPECT_EQ(testCase.classname, c.classname);
    }
}

}  // namespace
}  // namespace lumbrel

// The JUnit report read back by a real XML parser: texts that XML must escape
// or cannot carry, non-ASCII paths, the counts and the three kinds of case.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "console/junit_reader.h"
#include "console/junit_report.h"
#include "support/temp_tree.h"

namespace lumbrel {
namespace {

TEST(JUnitReportTest, EveryTextReadsBackAsWrittenAndTheCountsAddUp) {
    // Paths may hold any of & < > ' " and characters beyond code page 932.
    const std::wstring awkward = L"R&D <新> 'α' \"表\\ソ\" \U0001F600";
    JUnitSuite suite;
    suite.name = L"C:\\Src\\" + awkward;
    suite.timestamp = L"2026-12-20T06:47:28";
    suite.hostname = L"AGENT-7";
    suite.milliseconds = 12345;
    JUnitCase built{L"a.vbp", L".", 1500, JUnitCase::Result::Passed, L"", L"", L""};
    JUnitCase failed{awkward + L"\\b.vbp",
                     awkward,
                     20,
                     JUnitCase::Result::Failed,
                     L"異常終了 (終了ｺｰﾄﾞ 1)\r\nline two",
                     L"異常終了",
                     L"ｺﾝﾊﾟｲﾙ ｴﾗｰ: Form1 <x> & \"y\"\n\tLine 12\x01\x1f]]>"};
    JUnitCase skipped{L"c.vbp", L".", 0, JUnitCase::Result::Skipped, L"未実行", L"", L""};
    suite.cases = {built, failed, skipped};

    const test::TempTree tree;
    const std::wstring path = tree.Path(L"report.xml");
    test::WriteBytes(path, JUnitXml(suite));
    const test::ReadReport report = test::ReadJUnitReport(path);
    ASSERT_TRUE(report.parsed) << testing::PrintToString(report.error);

    EXPECT_EQ(report.rootName, L"testsuites");
    EXPECT_EQ(report.suiteCount, 1);
    EXPECT_EQ(report.suite.at(L"name"), suite.name);
    EXPECT_EQ(report.suite.at(L"tests"), L"3");
    EXPECT_EQ(report.suite.at(L"failures"), L"1");
    EXPECT_EQ(report.suite.at(L"errors"), L"0");
    EXPECT_EQ(report.suite.at(L"skipped"), L"1");
    EXPECT_EQ(report.suite.at(L"time"), L"12.345");
    EXPECT_EQ(report.suite.at(L"timestamp"), suite.timestamp);
    EXPECT_EQ(report.suite.at(L"hostname"), L"AGENT-7");

    ASSERT_EQ(report.cases.size(), 3u);
    EXPECT_EQ(report.cases[0].attributes.at(L"name"), L"a.vbp");
    EXPECT_EQ(report.cases[0].attributes.at(L"classname"), L".");
    EXPECT_EQ(report.cases[0].attributes.at(L"time"), L"1.500");
    EXPECT_FALSE(report.cases[0].failed);
    EXPECT_FALSE(report.cases[0].skipped);

    const test::ReadTestCase& f = report.cases[1];
    EXPECT_EQ(f.attributes.at(L"name"), awkward + L"\\b.vbp");
    EXPECT_EQ(f.attributes.at(L"classname"), awkward);
    EXPECT_EQ(f.attributes.at(L"time"), L"0.020");
    ASSERT_TRUE(f.failed);
    // Line ends inside an attribute survive as characters, not as spaces.
    EXPECT_EQ(f.failure.at(L"message"), L"異常終了 (終了ｺｰﾄﾞ 1)\r\nline two");
    EXPECT_EQ(f.failure.at(L"type"), L"異常終了");
    // Control characters XML cannot carry become U+FFFD; the rest is kept.
    EXPECT_EQ(f.failureText, L"ｺﾝﾊﾟｲﾙ ｴﾗｰ: Form1 <x> & \"y\"\n\tLine 12\xFFFD\xFFFD]]>");

    ASSERT_TRUE(report.cases[2].skipped);
    EXPECT_FALSE(report.cases[2].failed);
    EXPECT_EQ(report.cases[2].skip.at(L"message"), L"未実行");
}

// What the junit-10 schema of Jenkins's xunit plugin lets each element carry:
// its parent, the attributes it allows and those it requires. Where the
// schema's two published forms differ, the stricter one (the newer dropped
// "disabled" from <testsuites> and a few attributes of the others).
struct SchemaElement {
    const wchar_t* name;
    const wchar_t* parent;
    std::set<std::wstring> allowed;
    std::set<std::wstring> required;
};
const SchemaElement kJUnit10[] = {
    {L"testsuites", L"", {L"name", L"time", L"tests", L"failures", L"errors"}, {}},
    {L"testsuite",
     L"testsuites",
     {L"name", L"tests", L"failures", L"errors", L"group", L"time", L"skipped", L"timestamp", L"hostname", L"id",
      L"package", L"file", L"log", L"url"},
     {L"name", L"tests", L"failures", L"errors"}},
    {L"testcase", L"testsuite", {L"name", L"time", L"classname", L"group"}, {L"name"}},
    {L"failure", L"testcase", {L"type", L"message"}, {}},
    {L"skipped", L"testcase", {L"type", L"message"}, {}},
};

TEST(JUnitReportTest, EveryElementCarriesOnlyWhatTheXunitPluginsSchemaAllows) {
    JUnitSuite suite{L"C:\\Src", L"2026-12-20T06:47:28", L"AGENT-7", 1234567, {}};
    suite.cases = {{L"a.vbp", L"Src", 1500, JUnitCase::Result::Passed, L"", L"", L""},
                   {L"b.vbp", L"Src", 20, JUnitCase::Result::Failed, L"異常終了 (終了ｺｰﾄﾞ 1)", L"異常終了", L"x"},
                   {L"c.vbp", L"Src", 0, JUnitCase::Result::Skipped, L"最新", L"", L""}};
    const test::TempTree tree;
    const std::wstring path = tree.Path(L"report.xml");
    test::WriteBytes(path, JUnitXml(suite));
    const std::vector<test::ReadElement> elements = test::ReadElements(path);
    ASSERT_FALSE(elements.empty());
    // The schema's SUREFIRE_TIME, which both times must match.
    const std::wregex surefireTime(LR"((([0-9]{0,3},)*[0-9]{3}|[0-9]{0,3})*(\.[0-9]*)?)");
    std::set<std::wstring> seen;
    for (const test::ReadElement& element : elements) {
        SCOPED_TRACE(testing::PrintToString(element.name));
        const SchemaElement* rule = nullptr;
        for (const SchemaElement& row : kJUnit10) {
            if (element.name == row.name) rule = &row;
        }
        ASSERT_NE(rule, nullptr) << "an element the schema does not know";
        seen.insert(element.name);
        EXPECT_EQ(element.parent, rule->parent);
        for (const auto& [name, value] : element.attributes) {
            EXPECT_TRUE(rule->allowed.contains(name)) << testing::PrintToString(name);
        }
        for (const std::wstring& name : rule->required) {
            EXPECT_TRUE(element.attributes.contains(name)) << testing::PrintToString(name);
        }
        if (element.name == L"testsuites" || element.name == L"testsuite") {
            EXPECT_TRUE(std::regex_match(element.attributes.at(L"time"), surefireTime));
        }
    }
    EXPECT_EQ(seen.size(), std::size(kJUnit10)) << "every kind of element is in the report";
}

TEST(JUnitReportTest, SecondsHaveThreeDecimalsWithAPoint) {
    EXPECT_EQ(SecondsText(0), L"0.000");
    EXPECT_EQ(SecondsText(7), L"0.007");
    EXPECT_EQ(SecondsText(61050), L"61.050");
}

}  // namespace
}  // namespace lumbrel

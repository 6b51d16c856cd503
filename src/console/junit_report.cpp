#include "console/junit_report.h"

#include "console/text_output.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

std::wstring Attribute(const wchar_t* name, const std::wstring& value) {
    return std::wstring(L" ") + name + L"=\"" + XmlEscaped(value, true) + L"\"";
}

}  // namespace

std::wstring SecondsText(std::uint32_t milliseconds) {
    std::wstring fraction = std::to_wstring(milliseconds % 1000);
    fraction.insert(0, 3 - fraction.size(), L'0');
    return std::to_wstring(milliseconds / 1000) + L"." + fraction;
}

std::string JUnitXml(const JUnitSuite& suite) {
    size_t failures = 0;
    size_t skipped = 0;
    for (const JUnitCase& testCase : suite.cases) {
        if (testCase.result == JUnitCase::Result::Failed) ++failures;
        if (testCase.result == JUnitCase::Result::Skipped) ++skipped;
    }
    const std::wstring counts = Attribute(L"tests", std::to_wstring(suite.cases.size())) +
                                Attribute(L"failures", std::to_wstring(failures)) + Attribute(L"errors", L"0");
    const std::wstring time = Attribute(L"time", SecondsText(suite.milliseconds));

    std::wstring xml = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The skips only on the suite: the xunit plugin's schema (junit-10) refuses
    // a report whose <testsuites> carries them, and the readers take them from there.
    xml += L"<testsuites" + Attribute(L"name", suite.name) + counts + time + L">\n";
    xml += L"  <testsuite" + Attribute(L"name", suite.name) + counts +
           Attribute(L"skipped", std::to_wstring(skipped)) + time + Attribute(L"timestamp", suite.timestamp) +
           Attribute(L"hostname", suite.hostname) + L">\n";
    for (const JUnitCase& testCase : suite.cases) {
        xml += L"    <testcase" + Attribute(L"name", testCase.name) +
               Attribute(L"classname", testCase.classname) +
               Attribute(L"time", SecondsText(testCase.milliseconds));
        switch (testCase.result) {
            case JUnitCase::Result::Passed:
                xml += L"/>\n";
                break;
            case JUnitCase::Result::Skipped:
                xml +=
                    L">\n      <skipped" + Attribute(L"message", testCase.message) + L"/>\n    </testcase>\n";
                break;
            case JUnitCase::Result::Failed:
                xml += L">\n      <failure" + Attribute(L"message", testCase.message) +
                       Attribute(L"type", testCase.type) + L">" + XmlEscaped(testCase.text, false) +
                       L"</failure>\n    </testcase>\n";
                break;
        }
    }
    xml += L"  </testsuite>\n</testsuites>\n";
    return ToUtf8(xml);
}

}  // namespace lumbrel

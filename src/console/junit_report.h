// A JUnit XML report, the format that Jenkins, Azure Pipelines, GitLab and
// the GitHub test reporters all read: one test suite, one test case per
// project. Kept apart from the batch so its escaping is tested on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumbrel {

struct JUnitCase {
    enum class Result { Passed, Failed, Skipped };
    std::wstring name;
    std::wstring classname;
    std::uint32_t milliseconds = 0;
    Result result = Result::Passed;
    std::wstring message;  // the failure's or the skip's message attribute
    std::wstring type;     // the failure's type attribute
    std::wstring text;     // the failure element's body: the builder's own words
};

struct JUnitSuite {
    std::wstring name;
    std::wstring timestamp;  // ISO 8601, local time, no zone: what the readers expect
    std::wstring hostname;
    std::uint32_t milliseconds = 0;
    std::vector<JUnitCase> cases;
};

// The whole document, UTF-8. Every text is escaped for XML; characters that
// XML 1.0 cannot carry at all (most control characters) become U+FFFD.
std::string JUnitXml(const JUnitSuite& suite);

// "12.345": seconds with a point, whatever the locale.
std::wstring SecondsText(std::uint32_t milliseconds);

}  // namespace lumbrel

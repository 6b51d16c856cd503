// A JUnit report read back with a real XML parser (MSXML, as Windows and Wine
// ship it), so a test sees what a build server's reader would.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lumbrel::test {

struct ReadTestCase {
    std::map<std::wstring, std::wstring> attributes;  // name, classname, time
    bool failed = false;
    bool skipped = false;
    std::map<std::wstring, std::wstring> failure;  // its attributes: message, type
    std::wstring failureText;
    std::map<std::wstring, std::wstring> skip;
};

struct ReadReport {
    bool parsed = false;
    std::wstring error;  // the parser's reason when it refused the file
    std::wstring rootName;
    int suiteCount = 0;
    std::map<std::wstring, std::wstring> suite;  // the first suite's attributes
    std::vector<ReadTestCase> cases;
};

ReadReport ReadJUnitReport(const std::wstring& path);

// Every element of the document in document order: its name, its parent's
// name (empty for the root) and its attributes. Empty when it does not parse.
struct ReadElement {
    std::wstring name;
    std::wstring parent;
    std::map<std::wstring, std::wstring> attributes;
};
std::vector<ReadElement> ReadElements(const std::wstring& path);

}  // namespace lumbrel::test

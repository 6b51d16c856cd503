// An XML file read with a real XML parser (MSXML, as Windows and Wine ship
// it), for tests that check a page or a report as a strict reader sees it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumbrel::test {

class XmlFile {
public:
    // namespaces: the prefixes the queries use, as "xmlns:h='URI' xmlns:s='URI'".
    explicit XmlFile(const std::wstring& path, const std::wstring& namespaces = {});
    ~XmlFile();
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;

    bool Parsed() const noexcept { return parsed_; }
    // The parser's reason when it refused the file.
    const std::wstring& Error() const noexcept { return error_; }
    // The text of each node an XPath query selects (an attribute's value, an element's text).
    std::vector<std::wstring> Texts(const std::wstring& query) const;
    size_t Count(const std::wstring& query) const { return Texts(query).size(); }

private:
    struct Document;
    bool comStarted_ = false;
    std::unique_ptr<Document> document_;
    bool parsed_ = false;
    std::wstring error_;
};

}  // namespace lumbrel::test

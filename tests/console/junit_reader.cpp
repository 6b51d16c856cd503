#include "console/junit_reader.h"

#include <windows.h>

#include <msxml2.h>
#include <wrl/client.h>

namespace lumbrel::test {

namespace {

using Microsoft::WRL::ComPtr;

// A BSTR owned for a scope.
class Bstr {
public:
    explicit Bstr(const std::wstring& text) : value_(SysAllocString(text.c_str())) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const noexcept { return value_; }
    BSTR* out() noexcept { return &value_; }
    std::wstring text() const { return value_ ? std::wstring(value_, SysStringLen(value_)) : std::wstring(); }

private:
    BSTR value_ = nullptr;
};

std::map<std::wstring, std::wstring> Attributes(IXMLDOMNode* node) {
    std::map<std::wstring, std::wstring> attributes;
    ComPtr<IXMLDOMNamedNodeMap> map;
    if (FAILED(node->get_attributes(&map)) || !map) return attributes;
    long count = 0;
    map->get_length(&count);
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> attribute;
        if (FAILED(map->get_item(i, &attribute)) || !attribute) continue;
        Bstr name, value;
        attribute->get_nodeName(name.out());
        attribute->get_text(value.out());
        attributes[name.text()] = value.text();
    }
    return attributes;
}

std::vector<ComPtr<IXMLDOMNode>> Select(IXMLDOMNode* from, const std::wstring& path) {
    std::vector<ComPtr<IXMLDOMNode>> nodes;
    ComPtr<IXMLDOMNodeList> list;
    const Bstr query(path);
    if (FAILED(from->selectNodes(query.get(), &list)) || !list) return nodes;
    long count = 0;
    list->get_length(&count);
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> node;
        if (SUCCEEDED(list->get_item(i, &node)) && node) nodes.push_back(node);
    }
    return nodes;
}

// COM for the thread, for as long as one read lasts.
class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (ok_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};


// The document parsed, or null with the parser's reason in error.
ComPtr<IXMLDOMDocument> LoadDocument(const std::wstring& path, std::wstring& error) {
    CLSID documentClass{};
    if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &documentClass))) {
        error = L"no MSXML";
        return nullptr;
    }
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(document.GetAddressOf())))) {
        error = L"no DOMDocument";
        return nullptr;
    }
    document->put_async(VARIANT_FALSE);
    // The failure text as written: a reader shows the builder's lines as they are.
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    VARIANT file;
    VariantInit(&file);
    file.vt = VT_BSTR;
    file.bstrVal = SysAllocString(path.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    document->load(file, &loaded);
    VariantClear(&file);
    if (loaded != VARIANT_TRUE) {
        ComPtr<IXMLDOMParseError> parseError;
        Bstr reason;
        if (SUCCEEDED(document->get_parseError(&parseError)) && parseError) parseError->get_reason(reason.out());
        error = L"not parsed: " + reason.text();
        return nullptr;
    }
    return document;
}

std::wstring NameOf(IXMLDOMNode* node) {
    Bstr name;
    node->get_nodeName(name.out());
    return name.text();
}

}  // namespace

std::vector<ReadElement> ReadElements(const std::wstring& path) {
    ComScope com;
    std::vector<ReadElement> elements;
    std::wstring error;
    const ComPtr<IXMLDOMDocument> document = LoadDocument(path, error);
    if (!document) return elements;
    for (const auto& node : Select(document.Get(), L"//*")) {
        ReadElement element;
        element.name = NameOf(node.Get());
        ComPtr<IXMLDOMNode> parent;
        DOMNodeType type = NODE_INVALID;
        if (SUCCEEDED(node->get_parentNode(&parent)) && parent && SUCCEEDED(parent->get_nodeType(&type)) &&
            type == NODE_ELEMENT)
            element.parent = NameOf(parent.Get());
        element.attributes = Attributes(node.Get());
        elements.push_back(std::move(element));
    }
    return elements;
}

ReadReport ReadJUnitReport(const std::wstring& path) {
    ComScope com;
    ReadReport report;
    {
        const ComPtr<IXMLDOMDocument> document = LoadDocument(path, report.error);
        if (!document) return report;
        report.parsed = true;
        ComPtr<IXMLDOMElement> root;
        document->get_documentElement(&root);
        if (root) {
            Bstr name;
            root->get_nodeName(name.out());
            report.rootName = name.text();
        }
        const auto suites = Select(document.Get(), L"//testsuite");
        report.suiteCount = static_cast<int>(suites.size());
        if (suites.empty()) return report;
        report.suite = Attributes(suites.front().Get());
        for (const auto& node : Select(suites.front().Get(), L"testcase")) {
            ReadTestCase testCase;
            testCase.attributes = Attributes(node.Get());
            const auto failures = Select(node.Get(), L"failure");
            if (!failures.empty()) {
                testCase.failed = true;
                testCase.failure = Attributes(failures.front().Get());
                Bstr text;
                failures.front()->get_text(text.out());
                testCase.failureText = text.text();
            }
            const auto skips = Select(node.Get(), L"skipped");
            if (!skips.empty()) {
                testCase.skipped = true;
                testCase.skip = Attributes(skips.front().Get());
            }
            report.cases.push_back(std::move(testCase));
        }
    }
    return report;
}

}  // namespace lumbrel::test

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

}  // namespace

ReadReport ReadJUnitReport(const std::wstring& path) {
    ComScope com;
    ReadReport report;
    CLSID documentClass{};
    if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &documentClass))) {
        report.error = L"no MSXML";
        return report;
    }
    {
        ComPtr<IXMLDOMDocument> document;
        if (FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                    reinterpret_cast<void**>(document.GetAddressOf())))) {
            report.error = L"no DOMDocument";
            return report;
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
            ComPtr<IXMLDOMParseError> error;
            Bstr reason;
            if (SUCCEEDED(document->get_parseError(&error)) && error) error->get_reason(reason.out());
            report.error = L"not parsed: " + reason.text();
            return report;
        }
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

#include "support/xml_file.h"

#include <windows.h>

#include <msxml2.h>
#include <wrl/client.h>

namespace lumbrel::test {

namespace {

using Microsoft::WRL::ComPtr;

// IXMLDOMDocument2's interface ID, which MinGW's import libraries lack.
constexpr IID kDocument2Id = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

std::wstring Taken(BSTR text) {
    std::wstring value = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return value;
}

VARIANT TextVariant(const std::wstring& text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text.c_str());
    return value;
}

}  // namespace

struct XmlFile::Document {
    ComPtr<IXMLDOMDocument2> dom;
};

XmlFile::XmlFile(const std::wstring& path, const std::wstring& namespaces)
    : comStarted_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))),
      document_(std::make_unique<Document>()) {
    CLSID documentClass{};
    if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &documentClass)) ||
        FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, kDocument2Id,
                                reinterpret_cast<void**>(document_->dom.GetAddressOf())))) {
        error_ = L"no MSXML";
        return;
    }
    IXMLDOMDocument2* dom = document_->dom.Get();
    dom->put_async(VARIANT_FALSE);
    dom->put_validateOnParse(VARIANT_FALSE);
    dom->put_resolveExternals(VARIANT_FALSE);
    VARIANT language = TextVariant(L"XPath");
    BSTR languageName = SysAllocString(L"SelectionLanguage");
    dom->setProperty(languageName, language);
    SysFreeString(languageName);
    VariantClear(&language);
    if (!namespaces.empty()) {
        VARIANT prefixes = TextVariant(namespaces);
        BSTR prefixesName = SysAllocString(L"SelectionNamespaces");
        dom->setProperty(prefixesName, prefixes);
        SysFreeString(prefixesName);
        VariantClear(&prefixes);
    }
    VARIANT file = TextVariant(path);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    dom->load(file, &loaded);
    VariantClear(&file);
    parsed_ = loaded == VARIANT_TRUE;
    if (!parsed_) {
        ComPtr<IXMLDOMParseError> parseError;
        BSTR reason = nullptr;
        if (SUCCEEDED(dom->get_parseError(&parseError)) && parseError) parseError->get_reason(&reason);
        error_ = L"not parsed: " + Taken(reason);
    }
}

XmlFile::~XmlFile() {
    document_.reset();
    if (comStarted_) CoUninitialize();
}

std::vector<std::wstring> XmlFile::Texts(const std::wstring& query) const {
    std::vector<std::wstring> texts;
    if (!parsed_) return texts;
    ComPtr<IXMLDOMNodeList> list;
    BSTR text = SysAllocString(query.c_str());
    const HRESULT selected = document_->dom->selectNodes(text, &list);
    SysFreeString(text);
    if (FAILED(selected) || !list) return texts;
    long count = 0;
    list->get_length(&count);
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> node;
        if (FAILED(list->get_item(i, &node)) || !node) continue;
        BSTR value = nullptr;
        node->get_text(&value);
        texts.push_back(Taken(value));
    }
    return texts;
}

}  // namespace lumbrel::test

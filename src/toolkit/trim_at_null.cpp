#include "toolkit/trim_at_null.h"

namespace lumbrel {

std::wstring TrimAtNull(std::wstring text) {
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    return text;
}

}  // namespace lumbrel

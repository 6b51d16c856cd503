#include "console/console_services.h"

namespace lumbrel {

int ConsoleServices::ShowMessage(const std::wstring& text, unsigned,
                                 const std::optional<std::wstring>& title) {
    errors_.WriteLine((title ? *title : std::wstring(kApplicationTitle)) + L": " + text);
    return kAnswerOk;
}

}  // namespace lumbrel

// LumbrelBatch.exe: the console companion of Lumbrel.exe for build servers.
#include <windows.h>

#include <string>
#include <vector>

#include "console/console_services.h"
#include "console/text_output.h"
#include "console/unattended_batch.h"

int wmain(int argc, wchar_t** argv) {
    lumbrel::TextOutput out(GetStdHandle(STD_OUTPUT_HANDLE));
    lumbrel::TextOutput errors(GetStdHandle(STD_ERROR_HANDLE));
    lumbrel::ConsoleServices services(errors);
    const std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return lumbrel::RunLumbrelBatch(args, services, out, errors);
}

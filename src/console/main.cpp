// LumbrelBatch.exe: the console companion of Lumbrel.exe for build servers.
#include <windows.h>

#include <string>
#include <vector>

#include "console/batch_arguments.h"
#include "console/console_services.h"
#include "console/text_output.h"
#include "console/unattended_batch.h"

int wmain() {
    lumbrel::TextOutput out(GetStdHandle(STD_OUTPUT_HANDLE));
    lumbrel::TextOutput errors(GetStdHandle(STD_ERROR_HANDLE));
    lumbrel::ConsoleServices services(errors);
    // From the whole line, not argv, which has already lost the final
    // backslash of a quoted directory and what followed it.
    const std::vector<std::wstring> args = lumbrel::SplitCommandLine(GetCommandLineW());
    return lumbrel::RunLumbrelBatch(args, services, out, errors);
}

#include "batch/standin_fixture.h"

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "toolkit/handles.h"

namespace lumbrel::test {

namespace {
constexpr wchar_t kCommandLog[] = L"standin-calls.log";
constexpr wchar_t kStartupLog[] = L"standin-startups.log";
}  // namespace

StandinWorkspace::StandinWorkspace() {
    SetEnvironmentVariableW(L"LUMBREL_STANDIN_LOG", tree_.Path(kCommandLog).c_str());
    SetEnvironmentVariableW(L"LUMBREL_STANDIN_STARTUP_LOG", tree_.Path(kStartupLog).c_str());
}

StandinWorkspace::~StandinWorkspace() {
    SetEnvironmentVariableW(L"LUMBREL_STANDIN_LOG", nullptr);
    SetEnvironmentVariableW(L"LUMBREL_STANDIN_STARTUP_LOG", nullptr);
}

std::wstring StandinWorkspace::InstallBuilder(const std::wstring& relative) const {
    const std::wstring target = tree_.Path(relative);
    tree_.MakeFile(relative);
    EXPECT_TRUE(CopyFileW(StandinBuilderPath().c_str(), target.c_str(), FALSE))
        << "cannot copy the stand-in builder from " << testing::PrintToString(StandinBuilderPath());
    return target;
}

std::wstring StandinWorkspace::MakeProject(const std::wstring& relative, unsigned exitCode, unsigned runMs,
                                           bool neverIdle) const {
    std::string content = "Type=Exe\r\nStandinExitCode=" + std::to_string(exitCode) +
                          "\r\nStandinRunMs=" + std::to_string(runMs) + "\r\n";
    if (neverIdle) content += "StandinNeverIdle=1\r\n";
    tree_.MakeFile(relative, content);
    return tree_.Path(relative);
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::wstring> StandinWorkspace::CommandLines() const {
    std::vector<std::wstring> lines;
    for (const std::string& line : SplitLines(ReadBytes(tree_.Path(kCommandLog))))
        lines.push_back(FromUtf8(line));
    return lines;
}

std::vector<std::string> StandinWorkspace::Startups() const {
    return SplitLines(ReadBytes(tree_.Path(kStartupLog)));
}

int EndRunningCopies(const std::wstring& builderPath, unsigned exitCode) {
    KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        snapshot.release();
        return 0;
    }
    int ended = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                                         FALSE, entry.th32ProcessID));
        if (!process) continue;
        std::wstring image(1024, L'\0');
        DWORD size = static_cast<DWORD>(image.size());
        if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &size)) continue;
        if (CompareStringOrdinal(image.c_str(), static_cast<int>(size), builderPath.c_str(),
                                 static_cast<int>(builderPath.size()), TRUE) != CSTR_EQUAL)
            continue;
        if (TerminateProcess(process.get(), exitCode)) ++ended;
        WaitForSingleObject(process.get(), 60000);
    }
    return ended;
}

}  // namespace lumbrel::test

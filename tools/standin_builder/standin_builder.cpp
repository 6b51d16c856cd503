// The stand-in builder: answers "/MAKE project" the way the Visual Basic
// builders do as far as Lumbrel can see (a GUI process that becomes idle, runs
// for a while minimised and ends with an exit code), and records how it was
// called. What to do comes from "key=value" lines in the project file; see
// README.md beside this file.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/file_bytes.h"

namespace {

constexpr wchar_t kWindowClass[] = L"LumbrelStandinBuilder";
constexpr UINT_PTR kRunTimer = 1;
constexpr int kExitUnreadableProject = 2;
constexpr int kExitNoMake = 3;

struct Behaviour {
    DWORD exitCode = 0;
    DWORD runMs = 0;
    bool neverIdle = false;
};

std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ModuleDirectory() {
    const std::wstring path = ModulePath();
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::optional<std::wstring> Environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// Appends one line. Several builders of one batch write the same log one after
// another, so the file is opened for appending and shared.
void AppendLine(const std::wstring& path, const std::string& line) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

void RecordCall() {
    const std::wstring log = Environment(L"LUMBREL_STANDIN_LOG").value_or(ModuleDirectory() + L"standin.log");
    AppendLine(log, ToUtf8(GetCommandLineW()));

    if (const auto startupLog = Environment(L"LUMBREL_STANDIN_STARTUP_LOG")) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        GetStartupInfoW(&startup);
        char line[96];
        wsprintfA(line, "flags=%lu show=%u priority=0x%lx", startup.dwFlags, startup.wShowWindow,
                  GetPriorityClass(GetCurrentProcess()));
        // Which copy ran: the command line alone cannot tell two files of one name apart.
        AppendLine(*startupLog, std::string(line) + " module=" + ToUtf8(ModulePath()));
    }
}

std::wstring_view Trim(std::wstring_view text) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos) return {};
    const auto last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The project path is what follows "/MAKE", with or without quotes.
std::optional<std::wstring> ProjectPath(std::wstring_view commandLine) {
    for (size_t at = 0; at + 5 <= commandLine.size(); ++at) {
        if (!EqualsIgnoringCase(commandLine.substr(at, 5), L"/MAKE")) continue;
        std::wstring_view rest = Trim(commandLine.substr(at + 5));
        if (!rest.empty() && rest.front() == L'"') {
            rest.remove_prefix(1);
            rest = rest.substr(0, rest.find(L'"'));
        }
        return std::wstring(rest);
    }
    return std::nullopt;
}

DWORD ParseNumber(std::wstring_view text) {
    const std::wstring value(Trim(text));
    return static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 0));
}

// Keys are plain ASCII, so the project file's own encoding does not matter.
Behaviour ParseBehaviour(const std::string& bytes) {
    Behaviour behaviour;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::wstring key(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(equals));
        std::wstring value;
        for (char c : line.substr(equals + 1)) value.push_back(static_cast<unsigned char>(c));
        if (EqualsIgnoringCase(Trim(key), L"StandinExitCode")) behaviour.exitCode = ParseNumber(value);
        if (EqualsIgnoringCase(Trim(key), L"StandinRunMs")) behaviour.runMs = ParseNumber(value);
        if (EqualsIgnoringCase(Trim(key), L"StandinNeverIdle")) behaviour.neverIdle = ParseNumber(value) != 0;
    }
    return behaviour;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            // Ends without destroying the window: the process's end takes it
            // away. Under Wine without a window manager, DestroyWindow waits
            // about 2 s for the X server to confirm the unmapping.
            if (wParam == kRunTimer) PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND CreateBuilderWindow(HINSTANCE instance, const std::wstring& project, int showCommand) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    const std::wstring title = L"Stand-in builder - " + project;
    HWND window = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 360, 120, nullptr, nullptr, instance, nullptr);
    if (window) ShowWindow(window, showCommand);
    return window;
}

// Runs for the given time while answering messages, like a builder at work.
void RunPumping(HWND window, DWORD runMs) {
    if (!window) {
        Sleep(runMs);
        return;
    }
    SetTimer(window, kRunTimer, runMs, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    RecordCall();
    const auto project = ProjectPath(GetCommandLineW());
    if (!project) return kExitNoMake;
    const auto content = lumbrel::ReadWholeFile(*project);
    if (!content) return kExitUnreadableProject;
    const Behaviour behaviour = ParseBehaviour(*content);

    if (behaviour.neverIdle) {
        // A window but no message loop: the process never waits for input.
        CreateBuilderWindow(instance, *project, showCommand);
        Sleep(behaviour.runMs);
    } else {
        RunPumping(CreateBuilderWindow(instance, *project, showCommand), behaviour.runMs);
    }
    return static_cast<int>(behaviour.exitCode);
}

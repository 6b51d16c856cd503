// The stand-in builder: answers "/MAKE project" the way the Visual Basic
// builders do as far as Lumbrel can see (a GUI process that becomes idle, runs
// for a while minimised and ends with an exit code), and records how it was
// called. What to do comes from "key=value" lines in the project file; see
// README.md beside this file. StandinTypeLibId={LIBID} with
// StandinTypeLibVersion=major.minor (hexadecimal) makes the output a real type
// library of that identity instead of a few bytes. StandinSharedFiles=1 plays
// the files the IDE writes besides the output (shared_files.h).
//
// StandinLoadErrorBox=1 plays a box that "/OUT" does not suppress: before
// anything else, the IDE's "Microsoft Visual Basic" box "Errors during load.
// Refer to '<project>.log' for details.", modal, until someone answers it.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "plan/project_file.h"
#include "shared_files.h"
#include "standin_files.h"
#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"
#include "toolkit/paths.h"

namespace {

constexpr wchar_t kWindowClass[] = L"LumbrelStandinBuilder";
constexpr UINT_PTR kRunTimer = 1;
constexpr int kExitUnreadableProject = 2;
constexpr int kExitNoMake = 3;
constexpr int kExitMissingInput = 1;
// How long after the output the IDE's write-back of the project file comes, at the least.
constexpr DWORD kWriteBackPauseMs = 20;

struct Behaviour {
    DWORD exitCode = 0;
    DWORD runMs = 0;
    bool neverIdle = false;
    bool neverEnd = false;
    // Without "/OUT", shows the error lines in a modal box and waits, as the IDE does.
    bool errorBox = false;
    // The error lines as the project file holds them (its own code page).
    std::string errorLines;
    // Ends with success but leaves the output as it was: a failure the exit code hides.
    bool skipOutput = false;
    // With both: the output is a type library with that LIBID and version, as
    // a DLL, control or ActiveX EXE carries one.
    std::wstring typeLibId;
    std::wstring typeLibVersion;
    // The project's own AutoIncrementVer=1: a good build writes the project file back.
    bool autoIncrementVersion = false;
    // Holds the object files, .exp/.lib and control caches as the IDE does.
    bool sharedFiles = false;
    // Shows the IDE's load-error box, "/OUT" or not, and waits until it is answered.
    bool loadErrorBox = false;
    // Fails a type library reference whose LIBID the registry does not know,
    // as the IDE on an agent that never registered another agent's output.
    bool requireRegistered = false;
};

struct Arguments {
    std::wstring project;
    std::optional<std::wstring> errorFile;  // after "/OUT"
};

std::optional<std::wstring> Environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

void RecordCall() {
    // Several builders of one batch append to the same log, side by side.
    standin::AppendLine(standin::LogPath(), lumbrel::ToUtf8(GetCommandLineW()));

    if (const auto startupLog = Environment(L"LUMBREL_STANDIN_STARTUP_LOG")) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        GetStartupInfoW(&startup);
        char line[96];
        wsprintfA(line, "flags=%lu show=%u priority=0x%lx", startup.dwFlags, startup.wShowWindow,
                  GetPriorityClass(GetCurrentProcess()));
        // Which copy ran: the command line alone cannot tell two files of one name apart.
        standin::AppendLine(*startupLog,
                            std::string(line) + " module=" + lumbrel::ToUtf8(standin::ModulePath()));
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

std::wstring Unquoted(std::wstring_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == L'"') {
        text.remove_prefix(1);
        text = text.substr(0, text.find(L'"'));
    }
    return std::wstring(text);
}

size_t FindSwitch(std::wstring_view commandLine, std::wstring_view name, size_t from) {
    for (size_t at = from; at + name.size() <= commandLine.size(); ++at) {
        if (EqualsIgnoringCase(commandLine.substr(at, name.size()), name)) return at;
    }
    return std::wstring_view::npos;
}

// The project path is what follows "/MAKE", up to " /OUT " when that is
// given, with or without quotes; the error file is what follows " /OUT ".
std::optional<Arguments> ParseArguments(std::wstring_view commandLine) {
    const size_t make = FindSwitch(commandLine, L"/MAKE", 0);
    if (make == std::wstring_view::npos) return std::nullopt;
    const size_t out = FindSwitch(commandLine, L" /OUT ", make + 5);
    Arguments arguments;
    if (out == std::wstring_view::npos) {
        arguments.project = Unquoted(commandLine.substr(make + 5));
    } else {
        arguments.project = Unquoted(commandLine.substr(make + 5, out - make - 5));
        arguments.errorFile = Unquoted(commandLine.substr(out + 6));
    }
    return arguments;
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
        if (EqualsIgnoringCase(Trim(key), L"StandinNeverEnd")) behaviour.neverEnd = ParseNumber(value) != 0;
        if (EqualsIgnoringCase(Trim(key), L"StandinErrorBox")) behaviour.errorBox = ParseNumber(value) != 0;
        if (EqualsIgnoringCase(Trim(key), L"StandinSkipOutput")) behaviour.skipOutput = ParseNumber(value) != 0;
        if (EqualsIgnoringCase(Trim(key), L"StandinSharedFiles")) behaviour.sharedFiles = ParseNumber(value) != 0;
        if (EqualsIgnoringCase(Trim(key), L"StandinTypeLibId")) behaviour.typeLibId = Trim(value);
        if (EqualsIgnoringCase(Trim(key), L"StandinTypeLibVersion")) behaviour.typeLibVersion = Trim(value);
        if (EqualsIgnoringCase(Trim(key), L"AutoIncrementVer")) behaviour.autoIncrementVersion = ParseNumber(value) != 0;
        if (EqualsIgnoringCase(Trim(key), L"StandinRequireRegistered"))
            behaviour.requireRegistered = ParseNumber(value) != 0;
        if (EqualsIgnoringCase(Trim(key), L"StandinLoadErrorBox"))
            behaviour.loadErrorBox = ParseNumber(value) != 0;
        if (EqualsIgnoringCase(Trim(key), L"StandinError")) {
            std::string text = line.substr(equals + 1);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            behaviour.errorLines += text + "\r\n";
        }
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

// The error lines, in the project file's own bytes, as the IDE writes its /OUT file.
void WriteErrorFile(const std::wstring& path, const std::string& lines) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    CloseHandle(file);
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(lumbrel::LongPathForm(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The long form of the path the batch passed (it passes the short 8.3 form), so
// that a timeline names each project by the path the batch knows it by.
std::wstring LongForm(const std::wstring& path) {
    const DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    full.resize(GetLongPathNameW(path.c_str(), full.data(), size));
    return full;
}

// "start <FILETIME> <project>" and "end <FILETIME> <project>", so that a test can
// tell which builders ran at once and in which order.
void RecordTimeline(const char* event, const std::wstring& project) {
    const auto timeline = Environment(L"LUMBREL_STANDIN_TIMELINE");
    if (!timeline) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    standin::AppendLine(*timeline,
                        std::string(event) + " " + std::to_string(ticks) + " " + lumbrel::ToUtf8(project));
}

// Where the builds it stands in for register the type libraries they make, for
// the builds that find one by its LIBID. The real registry is registered too,
// as /MAKE does, but every test of a run shares it.
std::wstring TypeLibraryRegistrations() {
    return standin::BesideLog(L"standin-typelibs.txt");
}

// Whether the machine's registry knows the LIBID (any version): the IDE finds
// a referenced library there whatever its path says.
bool RegisteredInRegistry(const std::wstring& libid) {
    HKEY key = nullptr;
    const std::wstring name = L"TypeLib\\" + libid;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// What the real builder would stop on: a type library named by a relative path
// that is not there and that no build registered by its LIBID either; with
// StandinRequireRegistered=1, a type library whose LIBID the registry does
// not know, wherever its file is; a referenced project whose output has not
// been built. One error line each, as /OUT would receive them.
std::string MissingInputs(const lumbrel::ProjectFile& project, bool requireRegistered) {
    std::wstring errors;
    for (const lumbrel::ProjectReference& reference : project.references) {
        if (reference.kind == lumbrel::ProjectReference::Kind::TypeLibrary) {
            const std::wstring libid = reference.library ? reference.library->libid : std::wstring();
            if (requireRegistered && !libid.empty() && !RegisteredInRegistry(libid)) {
                errors += L"参照ﾗｲﾌﾞﾗﾘが登録されていません: " + libid + L" (" + reference.written + L")\r\n";
            } else if (lumbrel::IsRelativePath(reference.written) && !FileExists(reference.fullPath) &&
                       (libid.empty() || !standin::Registered(TypeLibraryRegistrations(), libid))) {
                errors += L"参照ﾌｧｲﾙがありません: " + reference.fullPath + L"\r\n";
            }
        } else if (reference.kind == lumbrel::ProjectReference::Kind::Project) {
            const std::wstring output = lumbrel::ReadProjectFile(reference.fullPath).outputPath;
            if (output.empty() || !FileExists(output)) {
                errors += L"参照ﾌﾟﾛｼﾞｪｸﾄの出力がありません: " + reference.fullPath + L"\r\n";
            }
        }
    }
    return lumbrel::ToCodePage(errors, 932);
}

// As /MAKE registers what it builds, machine-wide, at the path it was built:
// into the registry (LoadTypeLibEx with REGKIND_REGISTER, which another
// machine's /register repeats on the same file) and into the workspace's file.
void RegisterTypeLibrary(const std::wstring& path, const std::wstring& libid) {
    const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ITypeLib* library = nullptr;
    if (SUCCEEDED(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &library)) && library) library->Release();
    if (comStarted) CoUninitialize();
    standin::Register(TypeLibraryRegistrations(), libid, path);
}

// A type library alone, which LoadTypeLibEx reads whatever the file's
// extension: what a dependent's reference is compared with. The version is
// "major.minor" in hexadecimal, as project files write it.
bool WriteTypeLibrary(const std::wstring& path, const std::wstring& libid, const std::wstring& version) {
    GUID guid{};
    std::wstring guidText = libid;
    if (FAILED(CLSIDFromString(guidText.data(), &guid))) return false;
    const size_t dot = version.find(L'.');
    if (dot == std::wstring::npos) return false;
    const auto major = static_cast<WORD>(std::wcstoul(version.substr(0, dot).c_str(), nullptr, 16));
    const auto minor = static_cast<WORD>(std::wcstoul(version.substr(dot + 1).c_str(), nullptr, 16));
    const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    bool saved = false;
    ICreateTypeLib2* library = nullptr;
    if (SUCCEEDED(CreateTypeLib2(SYS_WIN32, path.c_str(), &library)) && library) {
        wchar_t name[] = L"StandinLibrary";
        library->SetGuid(guid);
        library->SetVersion(major, minor);
        library->SetName(name);
        library->SetLcid(0);
        saved = SUCCEEDED(library->SaveAllChanges());
        library->Release();
    }
    if (comStarted) CoUninitialize();
    return saved;
}

// A few bytes where Path32 and ExeName32 say, its folder made when missing;
// a type library instead when the project asks for one.
void WriteOutput(const std::wstring& path, const Behaviour& behaviour) {
    standin::MakeFolders(path);
    if (!behaviour.typeLibId.empty() && !behaviour.typeLibVersion.empty()) {
        // Written in place: CreateTypeLib2 takes no \\?\ path, and a type library's output is short.
        if (WriteTypeLibrary(path, behaviour.typeLibId, behaviour.typeLibVersion))
            RegisterTypeLibrary(path, behaviour.typeLibId);
        return;
    }
    HANDLE file = CreateFileW(lumbrel::LongPathForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const char content[] = "MZ stand-in output\r\n";
    DWORD written = 0;
    WriteFile(file, content, sizeof content - 1, &written, nullptr);
    CloseHandle(file);
}

// The IDE's write-back after a good build with AutoIncrementVer=1: the same
// lines with RevisionVer one higher, and the default keys it fills in where a
// short file lacks them, written a moment after the output, so the project
// file ends up newer than what it just produced.
void WriteBackProject(const std::wstring& path, const std::string& bytes, const std::wstring& outputPath) {
    std::string head, rest;
    bool inSection = false, revision = false, compatibleMode = false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        std::string line = bytes.substr(start, end - start);
        start = end;
        inSection = inSection || line.starts_with('[');
        if (inSection) {
            rest += line;
            continue;
        }
        const size_t equals = line.find('=');
        const std::wstring key = equals == std::string::npos ? L"" : std::wstring(Trim(lumbrel::FromAnsi(line.substr(0, equals))));
        if (EqualsIgnoringCase(key, L"RevisionVer")) {
            revision = true;
            line = "RevisionVer=" + std::to_string(ParseNumber(lumbrel::FromAnsi(line.substr(equals + 1))) + 1) + "\r\n";
        }
        compatibleMode = compatibleMode || EqualsIgnoringCase(key, L"CompatibleMode");
        if (!line.empty() && line.back() != '\n') line += "\r\n";
        head += line;
    }
    if (!revision) head += "RevisionVer=1\r\n";
    if (!compatibleMode) head += "CompatibleMode=\"0\"\r\n";

    // A moment, and past the output's time on the system's clock whatever its grain.
    WIN32_FILE_ATTRIBUTE_DATA output{};
    GetFileAttributesExW(lumbrel::LongPathForm(outputPath).c_str(), GetFileExInfoStandard, &output);
    const ULONGLONG outputTime =
        (static_cast<ULONGLONG>(output.ftLastWriteTime.dwHighDateTime) << 32) | output.ftLastWriteTime.dwLowDateTime;
    for (;;) {
        Sleep(kWriteBackPauseMs);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        if (((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) > outputTime) break;
    }
    HANDLE file = CreateFileW(lumbrel::LongPathForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string content = head + rest;
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int Build(HINSTANCE instance, const Arguments& arguments, int showCommand) {
    const auto content = lumbrel::ReadWholeFile(arguments.project);
    if (!content) return kExitUnreadableProject;
    Behaviour behaviour = ParseBehaviour(*content);
    if (behaviour.neverEnd) behaviour.runMs = INFINITE;
    const lumbrel::ProjectFile project = lumbrel::ParseProjectFile(*content, LongForm(arguments.project));
    const std::string missing = MissingInputs(project, behaviour.requireRegistered);
    if (!missing.empty()) {
        behaviour.errorLines = missing + behaviour.errorLines;
        behaviour.exitCode = kExitMissingInput;
    }
    // Held until the build ends; a file another build holds fails it at once.
    standin::SharedFiles shared;
    if (behaviour.sharedFiles && missing.empty()) {
        if (const std::optional<std::wstring> held = shared.Take(project, LongForm(arguments.project))) {
            behaviour.errorLines =
                lumbrel::ToCodePage(L"Permission denied: " + *held + L"\r\n", 932) + behaviour.errorLines;
            behaviour.exitCode = 1;
            behaviour.runMs = 0;
        }
    }

    if (behaviour.loadErrorBox) {
        // The IDE's box after a control it could not load: /OUT does not stop
        // it. It names the log the IDE writes beside the project file.
        const std::wstring longProject = LongForm(arguments.project);
        const size_t dot = longProject.find_last_of(L'.');
        const size_t slash = longProject.find_last_of(L"\\/");
        const std::wstring log = (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)
                                      ? longProject.substr(0, dot)
                                      : longProject) +
                                 L".log";
        const std::wstring text = L"Errors during load. Refer to '" + log + L"' for details.";
        MessageBoxW(nullptr, text.c_str(), L"Microsoft Visual Basic", MB_OK | MB_ICONEXCLAMATION);
    }
    if (arguments.errorFile) {
        WriteErrorFile(*arguments.errorFile, behaviour.errorLines);
    } else if (behaviour.errorBox) {
        // The IDE stops on a box of its own when it has no file for its errors.
        MessageBoxW(nullptr, lumbrel::FromAnsi(behaviour.errorLines).c_str(), L"Stand-in builder",
                    MB_OK | MB_ICONEXCLAMATION);
    }

    if (behaviour.neverIdle) {
        // A window but no message loop: the process never waits for input.
        CreateBuilderWindow(instance, arguments.project, showCommand);
        Sleep(behaviour.runMs);
    } else {
        RunPumping(CreateBuilderWindow(instance, arguments.project, showCommand), behaviour.runMs);
    }
    if (behaviour.exitCode == 0 && !behaviour.skipOutput && !project.outputPath.empty()) {
        WriteOutput(project.outputPath, behaviour);
        if (behaviour.sharedFiles) standin::RegisterControl(project);
    }
    if (behaviour.exitCode == 0 && behaviour.autoIncrementVersion) {
        WriteBackProject(arguments.project, *content, project.outputPath);
    }
    return static_cast<int>(behaviour.exitCode);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    RecordCall();
    const auto arguments = ParseArguments(GetCommandLineW());
    if (!arguments) return kExitNoMake;
    const std::wstring project = LongForm(arguments->project);
    RecordTimeline("start", project);
    const int exitCode = Build(instance, *arguments, showCommand);
    RecordTimeline("end", project);
    return exitCode;
}

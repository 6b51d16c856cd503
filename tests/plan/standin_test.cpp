// The stand-in builder's view of a project's dependencies, which the batch's
// end-to-end tests rely on: it fails as the real builder does when what a
// project references has not been built, and writes the output it names.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include "batch/standin_fixture.h"
#include "build_paths/build_paths.h"
#include "support/wait_until.h"
#include "toolkit/encoding.h"
#include "toolkit/real_services.h"

namespace lumbrel {
namespace {

struct Outcome {
    DWORD exitCode = 0xFFFFFFFF;
    std::string errors;  // what it wrote for /OUT
};

Outcome Build(const test::StandinWorkspace& workspace, const std::wstring& project) {
    const std::wstring errorFile = workspace.Path(L"errors.txt");
    DeleteFileW(errorFile.c_str());
    std::wstring commandLine = L"\"" + StandinBuilderPath() + L"\" /MAKE " + project + L" /OUT " + errorFile;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Outcome outcome;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "the stand-in did not start";
        return outcome;
    }
    // An event, not a time: the limit only keeps a hung builder from hanging the suite.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    outcome.errors = test::ReadBytes(errorFile);
    return outcome;
}

constexpr char kCore[] = "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\n";

struct StandinCase {
    const char* what;
    std::string app;           // App\App.vbp, which produces bin\App.exe
    bool coreBuilt;            // bin\Core.dll is there before the build
    DWORD exitCode;
    const char* errorNaming;   // a part of the error line, or nothing
    bool writesOutput;
};

TEST(StandinBuilder, FailsWhenWhatTheProjectReferencesIsNotBuilt) {
    const std::string output = "ExeName32=\"App.exe\"\r\nPath32=\"..\\bin\"\r\n";
    const std::string usesCore =
        "Reference=*\\G{11111111-0000-0000-0000-000000000000}#1.0#0#..\\bin\\Core.dll#Core\r\n";
    const StandinCase cases[] = {
        {"a relative type library that is there", output + usesCore, true, 0, nullptr, true},
        {"a relative type library that is missing", output + usesCore, false, 1, "Core.dll", false},
        {"an absolute type library that is missing: another machine's path",
         output + "Reference=*\\G{11111111-0000-0000-0000-000000000000}#1.0#0#Q:\\Elsewhere\\Core.dll#Core\r\n",
         false, 0, nullptr, true},
        {"a project whose output is there", output + "Reference=*\\A..\\Core\\Core.vbp\r\n", true, 0, nullptr, true},
        {"a project whose output is missing", output + "Reference=*\\A..\\Core\\Core.vbp\r\n", false, 1,
         "Core.vbp", false},
        {"StandinSkipOutput: success without the output", output + "StandinSkipOutput=1\r\n", false, 0, nullptr,
         false},
        {"a failing build writes no output", output + "StandinExitCode=3\r\n", false, 3, nullptr, false},
    };
    for (const StandinCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::StandinWorkspace workspace;
        workspace.tree().MakeFile(L"Core\\Core.vbp", kCore);
        if (c.coreBuilt) workspace.tree().MakeFile(L"bin\\Core.dll", "built");
        workspace.tree().MakeFile(L"App\\App.vbp", c.app);
        const Outcome outcome = Build(workspace, workspace.Path(L"App\\App.vbp"));
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        if (c.errorNaming) {
            EXPECT_NE(outcome.errors.find(c.errorNaming), std::string::npos) << outcome.errors;
        } else {
            EXPECT_EQ(outcome.errors, "");
        }
        EXPECT_EQ(test::FileExists(workspace.Path(L"bin\\App.exe")), c.writesOutput);
    }
}

// The IDE finds a library by its LIBID where the path in the reference names
// no file: the stand-in looks in what the builds before it registered.
TEST(StandinBuilder, FindsATypeLibraryByItsLibidWhereItsPathNamesNoFile) {
    constexpr char kLibid[] = "{22222222-0000-0000-0000-00000000C0DE}";
    const std::string core = std::string("Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\Lib\"\r\n") +
                             "StandinTypeLibId=" + kLibid + "\r\nStandinTypeLibVersion=1.0\r\n";
    const std::string app = "ExeName32=\"App.exe\"\r\nPath32=\"..\\bin\"\r\nReference=*\\G";
    const struct {
        const char* what;
        std::string app;
        bool coreGoneSince;  // the registered file deleted after its build
        DWORD exitCode;
    } cases[] = {
        {"registered by the build of its LIBID", app + kLibid + "#1.0#0#..\\bin\\Core.dll#Core\r\n", false, 0},
        {"registered, but its file gone since", app + kLibid + "#1.0#0#..\\bin\\Core.dll#Core\r\n", true, 1},
        {"another LIBID registered", app + "{33333333-0000-0000-0000-00000000C0DE}#1.0#0#..\\bin\\Core.dll#Core\r\n",
         false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::StandinWorkspace workspace;
        workspace.tree().MakeFile(L"Core\\Core.vbp", core);
        ASSERT_EQ(Build(workspace, workspace.Path(L"Core\\Core.vbp")).exitCode, 0u);
        if (c.coreGoneSince) DeleteFileW(workspace.Path(L"Lib\\Core.dll").c_str());
        workspace.tree().MakeFile(L"App\\App.vbp", c.app);
        const Outcome outcome = Build(workspace, workspace.Path(L"App\\App.vbp"));
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.errors.find("Core.dll") != std::string::npos, c.exitCode != 0) << outcome.errors;
        EXPECT_EQ(test::FileExists(workspace.Path(L"bin\\App.exe")), c.exitCode == 0);
    }
}

std::string FreshLibid() {
    GUID guid{};
    EXPECT_EQ(CoCreateGuid(&guid), S_OK);
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return ToUtf8(text);
}

// The opt-in key plays an agent whose IDE finds only what its own registry
// knows: the file alone, copied from elsewhere, is not enough; what the
// stand-in builds it registers, as /MAKE does.
TEST(StandinBuilder, WithRequireRegisteredFailsALibraryTheRegistryDoesNotKnow) {
    // A LIBID of this run alone: the tests of a run share one registry.
    const std::string libid = FreshLibid();
    test::StandinWorkspace workspace;
    workspace.tree().MakeFile(L"Core\\Core.vbp", "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\n"
                                                 "StandinTypeLibId=" + libid + "\r\nStandinTypeLibVersion=1.0\r\n");
    workspace.tree().MakeFile(L"bin\\Core.dll", "a copy brought from another machine");
    workspace.tree().MakeFile(L"App\\App.vbp", "ExeName32=\"App.exe\"\r\nStandinRequireRegistered=1\r\n"
                                               "Reference=*\\G" + libid + "#1.0#0#..\\bin\\Core.dll#Core\r\n");
    const Outcome unregistered = Build(workspace, workspace.Path(L"App\\App.vbp"));
    EXPECT_EQ(unregistered.exitCode, 1u);
    EXPECT_NE(unregistered.errors.find(libid), std::string::npos) << unregistered.errors;
    EXPECT_FALSE(test::FileExists(workspace.Path(L"App\\App.exe")));

    ASSERT_EQ(Build(workspace, workspace.Path(L"Core\\Core.vbp")).exitCode, 0u);
    const Outcome registered = Build(workspace, workspace.Path(L"App\\App.vbp"));
    EXPECT_EQ(registered.exitCode, 0u) << registered.errors;
    EXPECT_TRUE(test::FileExists(workspace.Path(L"App\\App.exe")));
}

std::uint64_t LastWrite(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// As the IDE does: a good build with AutoIncrementVer=1 writes the project file
// back after the output, RevisionVer one higher and a default key filled in.
TEST(StandinBuilder, WithAutoIncrementVerWritesTheProjectFileBackAfterTheOutput) {
    const std::string output = "Type=Exe\r\nExeName32=\"App.exe\"\r\n";
    const std::string addIn = "[MS Transaction Server]\r\nAutoRefresh=1\r\n";
    const struct {
        const char* what;
        std::string before;
        std::string after;  // empty: left byte for byte
    } cases[] = {
        {"a revision and an add-in's section", output + "AutoIncrementVer=1\r\nRevisionVer=9\r\n" + addIn,
         output + "AutoIncrementVer=1\r\nRevisionVer=10\r\nCompatibleMode=\"0\"\r\n" + addIn},
        {"no revision yet, and a last line without its line end",
         output + "CompatibleMode=\"1\"\r\nAutoIncrementVer=1", output + "CompatibleMode=\"1\"\r\nAutoIncrementVer=1\r\nRevisionVer=1\r\n"},
        {"AutoIncrementVer=0", output + "AutoIncrementVer=0\r\nRevisionVer=9\r\n", ""},
        {"a failed build", output + "AutoIncrementVer=1\r\nRevisionVer=9\r\nStandinExitCode=1\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::StandinWorkspace workspace;
        workspace.tree().MakeFile(L"App\\App.vbp", c.before);
        Build(workspace, workspace.Path(L"App\\App.vbp"));
        const std::string after = test::ReadBytes(workspace.Path(L"App\\App.vbp"));
        if (c.after.empty()) {
            EXPECT_EQ(after, c.before);
            continue;
        }
        EXPECT_EQ(after, c.after);
        // Newer than the output it just made: what the up-to-date rule meets.
        EXPECT_GT(LastWrite(workspace.Path(L"App\\App.vbp")), LastWrite(workspace.Path(L"App\\App.exe")));
    }
}

TEST(StandinBuilder, WritesItsStartAndEndToTheTimeline) {
    test::StandinWorkspace workspace;
    const std::wstring timeline = workspace.Path(L"timeline.log");
    SetEnvironmentVariableW(L"LUMBREL_STANDIN_TIMELINE", timeline.c_str());
    const std::wstring project = workspace.MakeProject(L"表示\\App.vbp", 0, 50);
    Build(workspace, project);
    Build(workspace, project);
    SetEnvironmentVariableW(L"LUMBREL_STANDIN_TIMELINE", nullptr);

    const std::vector<std::string> lines = test::SplitLines(test::ReadBytes(timeline));
    ASSERT_EQ(lines.size(), 4u);
    unsigned long long previous = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string event = i % 2 == 0 ? "start " : "end ";
        ASSERT_TRUE(lines[i].starts_with(event)) << lines[i];
        const size_t space = lines[i].find(' ', event.size());
        const unsigned long long time = std::stoull(lines[i].substr(event.size(), space - event.size()));
        EXPECT_GE(time, previous);
        previous = time;
        EXPECT_EQ(test::FromUtf8(lines[i].substr(space + 1)), project);
    }
}

// The type library the stand-in writes is what the toolkit reads back, over an
// output that was there before and whatever its extension.
TEST(StandinBuilder, WritesATypeLibraryWhenTheProjectAsksForOne) {
    test::StandinWorkspace workspace;
    workspace.tree().MakeFile(L"bin\\Base.ocx", "an older build that is no type library");
    RealServices services;
    const char* versions[] = {"1.0", "2.a"};
    for (const char* version : versions) {
        SCOPED_TRACE(version);
        workspace.tree().MakeFile(L"Base\\Base.vbp",
                                  std::string("Type=Control\r\nExeName32=\"Base.ocx\"\r\nPath32=\"..\\bin\"\r\n"
                                              "StandinTypeLibId={5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}\r\n"
                                              "StandinTypeLibVersion=") +
                                      version + "\r\n");
        EXPECT_EQ(Build(workspace, workspace.Path(L"Base\\Base.vbp")).exitCode, 0u);
        const std::optional<TypeLibraryIdentity> library = services.ReadTypeLibrary(workspace.Path(L"bin\\Base.ocx"));
        ASSERT_TRUE(library);
        EXPECT_EQ(library->libid, L"{5D2D6E38-1111-4E70-9D3F-2C3B6E0B2C11}");
        EXPECT_EQ(library->major, version[0] == '1' ? 1u : 2u);
        EXPECT_EQ(library->minor, version[0] == '1' ? 0u : 10u);
    }
}

// A builder that runs until the test ends it.
class RunningBuild {
public:
    RunningBuild(const std::wstring& project) {
        std::wstring commandLine = L"\"" + StandinBuilderPath() + L"\" /MAKE " + project;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &process_) != FALSE;
    }
    ~RunningBuild() { End(); }
    bool started() const { return started_; }
    void End() {
        if (!started_) return;
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        started_ = false;
    }

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

struct SharedFileCase {
    const char* what;
    std::string running;        // Run\Run.vbp, which runs until ended
    const wchar_t* heldFile;    // what shows that it holds its files
    std::string other;          // Other\Other.vbp, built while it runs
    const wchar_t* denied;      // the file the other is refused, or nothing
    bool heldFileGoesAtTheEnd;  // an object file goes; a control's cache stays
};

// With StandinSharedFiles=1 the builder holds, for its whole build and shared
// with nobody, what the IDE writes besides the output, and a second build
// that needs one of them fails with "Permission denied: PATH".
TEST(StandinBuilder, WithSharedFilesHoldsWhatTheIdeWritesBesideTheOutput) {
    const std::string shared = "StandinSharedFiles=1\r\n";
    const std::string exeIntoBin = "Type=Exe\r\nPath32=\"..\\bin\"\r\n";
    const std::string loadsGauge = "Object={22222222-0000-0000-0000-000000000000}#1.0#0; Gauge.ocx\r\n";
    const SharedFileCase cases[] = {
        {"an object file of one output folder, letter case aside",
         exeIntoBin + "ExeName32=\"Run.exe\"\r\nModule=mPublic; mPublic.bas\r\n" + shared, L"bin\\mPublic.OBJ",
         exeIntoBin + "ExeName32=\"Other.exe\"\r\nModule=Pub; ..\\Common\\MPUBLIC.bas\r\n" + shared,
         L"bin\\MPUBLIC.OBJ", true},
        {"other object names in the same folder",
         exeIntoBin + "ExeName32=\"Run.exe\"\r\nModule=mPublic; mPublic.bas\r\n" + shared, L"bin\\mPublic.OBJ",
         exeIntoBin + "ExeName32=\"Other.exe\"\r\nModule=modOther; modOther.bas\r\nForm=frmMain.frm\r\n" + shared,
         nullptr, true},
        {"without the key nothing is held",
         exeIntoBin + "ExeName32=\"Run.exe\"\r\nModule=mPublic; mPublic.bas\r\n" + shared, L"bin\\mPublic.OBJ",
         exeIntoBin + "ExeName32=\"Other.exe\"\r\nModule=mPublic; mPublic.bas\r\n", nullptr, true},
        {"the .exp and .lib of a DLL and a control of one base name",
         "Type=OleDll\r\nExeName32=\"Core.dll\"\r\nPath32=\"..\\bin\"\r\n" + shared, L"bin\\Core.exp",
         "Type=Control\r\nExeName32=\"Core.ocx\"\r\nPath32=\"..\\bin\"\r\n" + shared, L"bin\\Core.exp", true},
        {"a control's cache that its first loader writes",
         exeIntoBin + "ExeName32=\"Run.exe\"\r\n" + loadsGauge + shared, L"bin\\Gauge.oca",
         exeIntoBin + "ExeName32=\"Other.exe\"\r\n" + loadsGauge + shared, L"bin\\Gauge.oca", false},
    };
    for (const SharedFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::StandinWorkspace workspace;
        workspace.tree().MakeFile(L"bin\\Gauge.ocx", "built");
        workspace.tree().MakeFile(L"Run\\Run.vbp", c.running + "StandinNeverEnd=1\r\n");
        workspace.tree().MakeFile(L"Other\\Other.vbp", c.other);
        RunningBuild running(workspace.Path(L"Run\\Run.vbp"));
        ASSERT_TRUE(running.started());
        ASSERT_TRUE(test::WaitUntil([&] { return test::FileExists(workspace.Path(c.heldFile)); }));

        const Outcome outcome = Build(workspace, workspace.Path(L"Other\\Other.vbp"));
        if (c.denied) {
            EXPECT_EQ(outcome.exitCode, 1u);
            EXPECT_EQ(outcome.errors, ToCodePage(L"Permission denied: " + workspace.Path(c.denied) + L"\r\n", 932));
        } else {
            EXPECT_EQ(outcome.exitCode, 0u);
            EXPECT_EQ(outcome.errors, "");
        }
        EXPECT_EQ(test::FileExists(workspace.Path(L"bin\\Other.exe")), c.denied == nullptr);
        running.End();
        EXPECT_EQ(test::FileExists(workspace.Path(c.heldFile)), !c.heldFileGoesAtTheEnd);
    }
}

// A control's cache is written when it is missing or older than the control,
// and otherwise only read, so loaders of a control whose cache is current
// build side by side.
TEST(StandinBuilder, WritesAControlsCacheOnlyWhenItIsMissingOrOld) {
    test::StandinWorkspace workspace;
    workspace.tree().MakeFile(L"bin\\Gauge.ocx", "built");
    const std::string loader = "Type=Exe\r\nPath32=\"..\\bin\"\r\nStandinSharedFiles=1\r\n"
                               "Object={22222222-0000-0000-0000-000000000000}#1.0#0; Gauge.ocx\r\n";
    workspace.tree().MakeFile(L"One\\One.vbp", loader + "ExeName32=\"One.exe\"\r\nModule=modOne; modOne.bas\r\n"
                                               "StandinNeverEnd=1\r\n");
    workspace.tree().MakeFile(L"Two\\Two.vbp", loader + "ExeName32=\"Two.exe\"\r\n");
    const std::wstring cache = workspace.Path(L"bin\\Gauge.oca"), control = workspace.Path(L"bin\\Gauge.ocx");
    const auto writeTime = [](const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
               data.ftLastWriteTime.dwLowDateTime;
    };
    const auto setWriteTime = [](const std::wstring& path, unsigned long long ticks) {
        HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SetFileTime(file, nullptr, nullptr, &time);
        CloseHandle(file);
    };
    constexpr unsigned long long kHour = 36000000000ULL;

    EXPECT_EQ(Build(workspace, workspace.Path(L"Two\\Two.vbp")).exitCode, 0u);
    ASSERT_TRUE(test::FileExists(cache)) << "a missing cache is written";

    // In the past, so that what the builder writes now is newer than either.
    const unsigned long long now = writeTime(control), current = now - kHour;
    setWriteTime(control, now - 2 * kHour);
    setWriteTime(cache, current);
    {
        // One loader runs and holds the current cache; another loads it beside it.
        RunningBuild one(workspace.Path(L"One\\One.vbp"));
        ASSERT_TRUE(one.started());
        ASSERT_TRUE(test::WaitUntil([&] { return test::FileExists(workspace.Path(L"bin\\modOne.OBJ")); }));
        const Outcome two = Build(workspace, workspace.Path(L"Two\\Two.vbp"));
        EXPECT_EQ(two.exitCode, 0u) << two.errors;
    }
    EXPECT_EQ(writeTime(cache), current) << "a current cache is only read";

    setWriteTime(control, current + kHour / 2);
    EXPECT_EQ(Build(workspace, workspace.Path(L"Two\\Two.vbp")).exitCode, 0u);
    EXPECT_GT(writeTime(cache), current + kHour / 2) << "a cache older than the control is written again";
}

// A control it builds is registered, as /MAKE registers it: a build that
// loads it by its file name from another folder writes its cache beside it.
TEST(StandinBuilder, ABuiltControlIsFoundByTheBuildsThatLoadItFromElsewhere) {
    test::StandinWorkspace workspace;
    workspace.tree().MakeFile(L"Gauge\\Gauge.vbp", "Type=Control\r\nExeName32=\"Gauge.ocx\"\r\nPath32=\"..\\bin\"\r\n"
                                                   "StandinSharedFiles=1\r\n");
    workspace.tree().MakeFile(L"Tool\\Tool.vbp", "Type=Exe\r\nExeName32=\"Tool.exe\"\r\nStandinSharedFiles=1\r\n"
                                                 "Object={22222222-0000-0000-0000-000000000000}#1.0#0; GAUGE.OCX\r\n");
    EXPECT_EQ(Build(workspace, workspace.Path(L"Tool\\Tool.vbp")).exitCode, 0u);
    EXPECT_FALSE(test::FileExists(workspace.Path(L"bin\\Gauge.oca"))) << "no control built yet";
    ASSERT_EQ(Build(workspace, workspace.Path(L"Gauge\\Gauge.vbp")).exitCode, 0u);
    EXPECT_EQ(Build(workspace, workspace.Path(L"Tool\\Tool.vbp")).exitCode, 0u);
    EXPECT_TRUE(test::FileExists(workspace.Path(L"bin\\Gauge.oca")));
}

}  // namespace
}  // namespace lumbrel

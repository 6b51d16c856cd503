// The stand-in builder's view of a project's dependencies, which the batch's
// end-to-end tests rely on: it fails as the real builder does when what a
// project references has not been built, and writes the output it names.
#include <gtest/gtest.h>

#include <windows.h>

#include "batch/standin_fixture.h"
#include "build_paths/build_paths.h"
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

}  // namespace
}  // namespace lumbrel

// The release zip as a user gets it, unpacked by the ctest fixture that built
// it (build_and_unpack.sh): the one folder and its files, programs that run on
// a Windows without MinGW and carry no debug information, a settings sample
// that the private-profile functions read as the program does, the licence,
// the notices and the guide as HTML (its lines broken only where a sentence
// ends, its wide blocks scrolling), links of the shipped texts to files that
// the zip holds, programs that import nothing newer than XP SP3 and carry their
// manifest, icon and version texts, and the unpacked programs started from
// that folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "build_paths/build_paths.h"
#include "e2e/lumbrel_driver.h"
#if LUMBREL_PACKAGE_HAS_BATCH
#include "e2e/console_batch_driver.h"
#endif
#include "package/oldest_windows.h"
#include "package/pe_image.h"
#include "resources/resource_ids.h"
#include "settings/ini_value.h"
#include "settings/settings_file.h"
#include "settings/windows_dir_files.h"
#include "support/resource_image.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

using namespace std::chrono_literals;

const std::wstring kPackageName = L"" LUMBREL_PACKAGE_NAME;
const std::wstring kUnpacked = WindowsPathOf(LUMBREL_PACKAGE_UNPACKED);
const std::wstring kFolder = kUnpacked + L"\\" + kPackageName + L"\\";
constexpr bool kHasBatchProgram = LUMBREL_PACKAGE_HAS_BATCH != 0;

// Each name in a directory, and whether it is a folder.
std::map<std::wstring, bool> EntriesOf(const std::wstring& directory) {
    std::map<std::wstring, bool> entries;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            entries[name] = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

TEST(PackageTest, UnpacksToOneFolderHoldingTheProgramsTheGuidesTheLicenceAndTheSettingsSample) {
    EXPECT_EQ(EntriesOf(kUnpacked), (std::map<std::wstring, bool>{{kPackageName, true}}));
    std::map<std::wstring, bool> expected{{L"Lumbrel.exe", false},
                                          {L"README.ja.md", false},
                                          {L"README.ja.html", false},
                                          {L"docs", true},
                                          {L"README.md", false},
                                          {L"CHANGELOG.md", false},
                                          {L"LICENSE.txt", false},
                                          {L"THIRD-PARTY-NOTICES.txt", false},
                                          {L"Lumbrel.INI.sample", false}};
    if (kHasBatchProgram) expected[L"LumbrelBatch.exe"] = false;
    EXPECT_EQ(EntriesOf(kFolder), expected);
    EXPECT_EQ(EntriesOf(kFolder + L"docs"),
              (std::map<std::wstring, bool>{
                  {L"screenshot.png", false}, {L"screenshot-batch.png", false}, {L"timeline.png", false}}));
}

struct ProgramCase {
    const wchar_t* name;
    WORD subsystem;
};

std::vector<ProgramCase> ShippedPrograms() {
    std::vector<ProgramCase> programs{{L"Lumbrel.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI}};
    if (kHasBatchProgram) programs.push_back({L"LumbrelBatch.exe", IMAGE_SUBSYSTEM_WINDOWS_CUI});
    return programs;
}

std::wstring SystemDirectory() {
    wchar_t directory[MAX_PATH] = {};
    GetSystemDirectoryW(directory, MAX_PATH);
    return directory;
}

std::wstring FileVersionText(const std::wstring& path) {
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (info.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) || !fixed) {
        return {};
    }
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixed->dwFileVersionLS));
}

TEST(PackageTest, ProgramsArePe32OfTheirSubsystemStrippedNeedingOnlySystemDllsAndVersioned) {
    for (const auto& program : ShippedPrograms()) {
        SCOPED_TRACE(ToAnsi(program.name));
        const std::wstring path = kFolder + program.name;
        const auto image = test::ReadPeImage(test::ReadBytes(path));
        ASSERT_TRUE(image.has_value()) << "not a PE image";
        EXPECT_EQ(image->machine, IMAGE_FILE_MACHINE_I386);
        EXPECT_EQ(image->optionalMagic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
        EXPECT_EQ(image->subsystem, program.subsystem);
        EXPECT_EQ(image->symbolCount, 0u);
        EXPECT_EQ(image->debugDirectorySize, 0u);
        EXPECT_FALSE(image->sectionNames.empty());
        for (const auto& section : image->sectionNames) {
            EXPECT_FALSE(section.starts_with(".debug") || section.starts_with(".zdebug") ||
                         section.starts_with("/"))
                << section;
        }
        // Static: every DLL it imports is one Windows itself has, none of
        // MinGW's runtime (libstdc++, libgcc, winpthread) that a user lacks.
        EXPECT_FALSE(image->importedDlls.empty());
        for (const auto& dll : image->importedDlls) {
            EXPECT_TRUE(test::FileExists(SystemDirectory() + L"\\" + FromAnsi(dll))) << dll;
        }
        EXPECT_EQ(FileVersionText(path), L"" LUMBREL_VERSION_TEXT);
        // The loader of XP SP3 (5.1) takes them; no link time, so a rebuild gives the same bytes.
        EXPECT_EQ(image->osVersion[0], 5);
        EXPECT_EQ(image->osVersion[1], 1);
        EXPECT_EQ(image->subsystemVersion[0], 5);
        EXPECT_EQ(image->subsystemVersion[1], 1);
        EXPECT_EQ(image->timeDateStamp, 0u);
    }
}

TEST(PackageTest, ProgramsImportNothingNewerThanXpSp3) {
    for (const auto& program : ShippedPrograms()) {
        SCOPED_TRACE(ToAnsi(program.name));
        const auto image = test::ReadPeImage(test::ReadBytes(kFolder + program.name));
        ASSERT_TRUE(image.has_value());
        EXPECT_FALSE(image->importedFunctions.empty());
        // By ordinal, a function's name (and so its table entry) is unknown.
        EXPECT_EQ(image->importsByOrdinal, 0u);
        for (const auto& import : image->importedFunctions) {
            const auto oldest = test::OldestWindowsWith(import.dll, import.function);
            if (!oldest) {
                ADD_FAILURE() << import.dll << "!" << import.function
                              << " is not in tests/package/oldest_windows.cpp: enter it with the oldest Windows "
                                 "that has it, from its page in Microsoft's documentation";
            } else if (*oldest > test::kOldestSupported) {
                ADD_FAILURE() << import.dll << "!" << import.function << " came with " << test::ReleaseName(*oldest)
                              << ": look it up at run time (src/toolkit/later_windows.h) with a stand-in for "
                                 "older systems";
            }
        }
    }
}

// The text of a file of the folder, without its byte order mark.
std::string Text(const std::wstring& name) {
    std::string bytes = test::ReadBytes(kFolder + name);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
}

TEST(PackageTest, LicenceAndNoticesNameWhatTheProgramsCarryWithWindowsLineEnds) {
    const struct {
        const wchar_t* file;
        std::vector<std::string> phrases;
    } cases[] = {
        {L"LICENSE.txt", {"MIT License", "Copyright (c) 2026 The Lumbrel developers", "WITHOUT WARRANTY OF ANY KIND"}},
        {L"THIRD-PARTY-NOTICES.txt",
         {"mingw-w64 project", "Redistributions in binary form must reproduce", "winpthreads", "Lockless Inc.",
          "gdtoa", "Lucent Technologies", "David M. Gay", "GCC Runtime Library Exception"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToAnsi(c.file));
        const std::string text = Text(c.file);
        ASSERT_FALSE(text.empty());
        for (const auto& phrase : c.phrases) EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
        EXPECT_EQ(text.find("\r\n"), text.find('\n') - 1) << "CRLF line ends, for Notepad";
    }
}

std::vector<std::string> SplitCrLf(const std::string& bytes);

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    for (std::string line : SplitCrLf(text)) {
        if (line.starts_with(start)) lines.push_back(line.substr(start.size()));
    }
    return lines;
}

TEST(PackageTest, GuideAsHtmlHasEveryHeadingOfTheMarkdownAndItsPicturesBesideIt) {
    const std::string html = Text(L"README.ja.html");
    const std::string markdown = Text(L"README.ja.md");
    ASSERT_FALSE(html.empty());
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<table>"), std::string::npos) << "the tables rendered, not left as text";
    EXPECT_NE(html.find("Windows XP SP3 以降"), std::string::npos);
    const auto headings = LinesStartingWith(markdown, "## ");
    EXPECT_FALSE(headings.empty());
    for (const auto& heading : headings) {
        EXPECT_NE(html.find("<h2>" + heading + "</h2>"), std::string::npos) << heading;
    }
    std::set<std::string> pictures;
    for (std::size_t at = 0; (at = html.find("<img src=\"", at)) != std::string::npos;) {
        at += 10;
        pictures.insert(html.substr(at, html.find('"', at) - at));
    }
    EXPECT_EQ(pictures,
              (std::set<std::string>{"docs/screenshot.png", "docs/screenshot-batch.png", "docs/timeline.png"}));
    for (const auto& picture : pictures) EXPECT_TRUE(test::FileExists(kFolder + FromAnsi(picture))) << picture;
}

// Where a link of a shipped text points: a page on the web, a place in the
// same text, or a file that should be in the zip.
bool IsFileTarget(const std::string& target) {
    return !target.empty() && target[0] != '#' && !target.starts_with("http://") &&
           !target.starts_with("https://") && !target.starts_with("mailto:");
}

std::set<std::string> FileTargetsOfMarkdown(const std::string& text) {
    std::set<std::string> targets;
    for (std::size_t at = 0; (at = text.find("](", at)) != std::string::npos;) {
        at += 2;
        targets.insert(text.substr(at, text.find_first_of(") \r\n", at) - at));
    }
    // Link references, as "[1.1.0]: v1.0.0..v1.1.0" at the end of a changelog.
    const std::regex reference(R"(^ {0,3}\[[^\]]+\]:\s*(\S+))");
    for (const std::string& line : SplitCrLf(text)) {
        std::smatch match;
        if (std::regex_search(line, match, reference)) targets.insert(match[1]);
    }
    std::erase_if(targets, [](const std::string& target) { return !IsFileTarget(target); });
    return targets;
}

std::set<std::string> FileTargetsOfHtml(const std::string& html) {
    std::set<std::string> targets;
    for (const std::string attribute : {" href=\"", " src=\""}) {
        for (std::size_t at = 0; (at = html.find(attribute, at)) != std::string::npos;) {
            at += attribute.size();
            targets.insert(html.substr(at, html.find('"', at) - at));
        }
    }
    std::erase_if(targets, [](const std::string& target) { return !IsFileTarget(target); });
    return targets;
}

TEST(PackageTest, EveryLinkOfTheShippedTextsNamesAFileInTheZip) {
    const std::pair<const wchar_t*, std::set<std::string> (*)(const std::string&)> texts[] = {
        {L"README.md", FileTargetsOfMarkdown},
        {L"README.ja.md", FileTargetsOfMarkdown},
        {L"CHANGELOG.md", FileTargetsOfMarkdown},
        {L"README.ja.html", FileTargetsOfHtml},
    };
    for (const auto& [name, targetsOf] : texts) {
        SCOPED_TRACE(ToAnsi(name));
        const std::string text = Text(name);
        ASSERT_FALSE(text.empty());
        for (std::string target : targetsOf(text)) {
            const std::string file = target.substr(0, target.find('#'));
            std::wstring path = kFolder + FromUtf8(file);
            std::replace(path.begin(), path.end(), L'/', L'\\');
            EXPECT_TRUE(test::FileExists(path)) << target << " is not in the zip";
        }
    }
}

// The rule of the page's style for one selector, as "selector { ... }".
std::string StyleRule(const std::string& html, const std::string& selector) {
    const std::size_t style = html.find("<style>");
    const std::size_t at = html.find("\n" + selector + " {", style);
    if (style == std::string::npos || at == std::string::npos) return {};
    return html.substr(at + 1, html.find('}', at) - at);
}

TEST(PackageTest, GuideAsHtmlBreaksLinesOnlyAtTheEndOfASentenceAndLetsWideBlocksScroll) {
    const std::string html = Text(L"README.ja.html");
    ASSERT_FALSE(html.empty());
    // Every line of the Markdown stays a line: a sentence written over two
    // lines would break in the middle on the page.
    std::size_t breaks = 0;
    for (std::size_t at = 0; (at = html.find("<br />", at)) != std::string::npos; ++at, ++breaks) {
        std::string before = html.substr(0, at);
        while (before.ends_with('>') && before.rfind('<') != std::string::npos) before.erase(before.rfind('<'));
        const bool sentenceEnds = before.ends_with("。") || before.ends_with("！") || before.ends_with("？") ||
                                  before.ends_with(":") || before.ends_with("：");
        EXPECT_TRUE(sentenceEnds) << "a line break in the middle of a sentence after \""
                                  << before.substr(before.size() > 90 ? before.size() - 90 : 0) << "\"";
    }
    EXPECT_GT(breaks, 0u) << "rendered with hard breaks";
    EXPECT_NE(StyleRule(html, "th").find("white-space: nowrap"), std::string::npos)
        << "a narrow column's header would wrap a letter a line";
    EXPECT_NE(StyleRule(html, "pre").find("overflow-x: auto"), std::string::npos)
        << "a long command line would run off the page";
    EXPECT_NE(StyleRule(html, "table").find("overflow-x: auto"), std::string::npos)
        << "a table wider than the window would run off the page";
}

// The sizes and colour depths of the icon's images, as its group lists them;
// 256 pixels is listed as 0.
std::set<std::pair<int, int>> IconImages(const test::ResourceImage& image, std::vector<WORD>& ids) {
    const std::string group = image.Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_LUMBREL));
    std::set<std::pair<int, int>> sizes;
    if (group.size() < 6) return sizes;
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    constexpr std::size_t kEntrySize = 14;
    for (WORD i = 0; i < count && 6 + (i + 1) * kEntrySize <= group.size(); ++i) {
        const char* entry = group.data() + 6 + i * kEntrySize;
        const int width = static_cast<unsigned char>(entry[0]);
        sizes.insert({width == 0 ? 256 : width, *reinterpret_cast<const WORD*>(entry + 6)});
        ids.push_back(*reinterpret_cast<const WORD*>(entry + 12));
    }
    return sizes;
}

TEST(PackageTest, ProgramsCarryTheManifestTheIconsAndTheirOwnVersionTextsInJapanese) {
    constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
    std::set<std::wstring> descriptions;
    for (const auto& program : ShippedPrograms()) {
        SCOPED_TRACE(ToAnsi(program.name));
        const std::wstring path = kFolder + program.name;
        const test::ResourceImage image(path);
        ASSERT_TRUE(image);

        const std::string manifest = image.Bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
        ASSERT_FALSE(manifest.empty()) << "no manifest";
        for (const char* os : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                               "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                               "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
            EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos) << os;
        }
        EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
        EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos) << "it would end the virtualization";
        EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos) << "the classic controls are kept";
        EXPECT_EQ(image.Languages(RT_MANIFEST, MAKEINTRESOURCEW(1)),
                  (std::set<WORD>{MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)}));

        std::vector<WORD> ids;
        EXPECT_EQ(IconImages(image, ids),
                  (std::set<std::pair<int, int>>{{16, 4}, {32, 4}, {48, 4}, {16, 32}, {32, 32}, {48, 32}, {256, 32}}));
        for (const WORD id : ids) {
            const std::string bytes = image.Bytes(RT_ICON, MAKEINTRESOURCEW(id));
            const bool png = bytes.starts_with("\x89PNG\r\n\x1a\n");
            const bool bitmap = bytes.size() >= 40 && *reinterpret_cast<const DWORD*>(bytes.data()) == 40;
            EXPECT_TRUE(png || bitmap) << "image " << id;
            EXPECT_EQ(image.Languages(RT_ICON, MAKEINTRESOURCEW(id)), std::set<WORD>{kJapanese}) << id;
        }
        EXPECT_EQ(image.Languages(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_LUMBREL)), std::set<WORD>{kJapanese});
        EXPECT_EQ(image.Languages(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO)), std::set<WORD>{kJapanese});

        EXPECT_EQ(test::VersionString(path, L"LegalCopyright"),
                  L"Copyright (c) 2026 The Lumbrel developers. MIT License.");
        EXPECT_EQ(test::VersionString(path, L"OriginalFilename"), program.name);
        descriptions.insert(test::VersionString(path, L"FileDescription"));
    }
    descriptions.erase(L"");
    EXPECT_EQ(descriptions.size(), ShippedPrograms().size()) << "each program describes itself";
}

// A double-NUL-terminated list, as the private-profile functions return names.
std::vector<std::wstring> NameList(const std::vector<wchar_t>& buffer) {
    std::vector<std::wstring> names;
    for (const wchar_t* name = buffer.data(); *name; name += wcslen(name) + 1) names.emplace_back(name);
    return names;
}

std::wstring ProfileText(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    std::vector<wchar_t> value(4096);
    GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", value.data(),
                             static_cast<DWORD>(value.size()), file.c_str());
    return value.data();
}

// Comment lines, which the private-profile functions may list among the keys.
bool IsComment(const std::wstring& line) {
    return line.starts_with(L";");
}

std::map<std::wstring, std::set<std::wstring>> SampleKeys(const std::wstring& file) {
    std::vector<wchar_t> buffer(16384);
    GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    std::map<std::wstring, std::set<std::wstring>> keys;
    for (const auto& section : NameList(buffer)) {
        std::vector<wchar_t> names(16384);
        GetPrivateProfileStringW(section.c_str(), nullptr, L"", names.data(),
                                 static_cast<DWORD>(names.size()), file.c_str());
        auto& inSection = keys[section];
        for (const auto& key : NameList(names)) {
            if (!IsComment(key)) inSection.insert(key);
        }
    }
    return keys;
}

// Every key of "Lumbrel.INI" that the program reads, by section, and the
// text of its default: what a missing key reads as.
std::map<std::wstring, std::map<std::wstring, std::wstring>> KeysTheProgramReads() {
    std::map<std::wstring, std::map<std::wstring, std::wstring>> keys;
    for (const SettingRow& row : kSettingRows) {
        std::visit(
            [&](auto field) {
                using Value = std::remove_reference_t<decltype(std::declval<ProgramSettings&>().*field)>;
                keys[row.section][row.key] =
                    std::is_same_v<Value, std::wstring> ? std::wstring() : std::to_wstring(row.missing);
            },
            row.field);
    }
    return keys;
}

TEST(PackageTest, SettingsSampleNamesExactlyTheKeysTheProgramReadsAtTheirDefaults) {
    const std::wstring sample = kFolder + L"Lumbrel.INI.sample";
    // Read in the ANSI code page, 932 here as on the target: the katakana
    // section names are found only if the file holds them in Shift-JIS.
    std::map<std::wstring, std::map<std::wstring, std::wstring>> found;
    for (const auto& [section, names] : SampleKeys(sample)) {
        // Each at its default, so copying the sample changes nothing.
        for (const auto& key : names) found[section][key] = ProfileText(sample, section, key);
    }
    EXPECT_EQ(found, KeysTheProgramReads())
        << "packaging/Lumbrel.INI.sample names every row of kSettingRows at its default, with a comment line "
           "above each key (and README.ja.md's table lists them)";
}

std::vector<std::string> SplitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    lines.push_back(bytes.substr(start));
    return lines;
}

bool IsShiftJis(const std::string& bytes) {
    return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                               nullptr, 0) > 0;
}

TEST(PackageTest, SettingsSampleIsShiftJisWithCrLfLineEndsAndACommentLineAboveEachKey) {
    const std::string bytes = test::ReadBytes(kFolder + L"Lumbrel.INI.sample");
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(IsShiftJis(bytes));
    EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF"))
        << "a byte order mark would become part of the first line";
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    const auto lines = SplitCrLf(bytes);
    int keyLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare line end in line " << i + 1;
        if (line.empty() || line.starts_with(";") || line.starts_with("[")) continue;
        ++keyLines;
        EXPECT_NE(line.find('='), std::string::npos) << line;
        EXPECT_TRUE(i > 0 && lines[i - 1].starts_with(";")) << "no comment above " << line;
    }
    EXPECT_GT(keyLines, 0);
}

// The unpacked program, started from its folder as from Explorer, with the
// settings file of the Windows directory put back as it was afterwards.
class PackageProgramTest : public testing::Test {
protected:
    test::PreservedFile settingsFile{test::InWindowsDirectory(kSettingsFileName)};
    test::PreservedFile vbIni{test::InWindowsDirectory(L"VB.INI")};
    test::TempTree tree;
};

TEST_F(PackageProgramTest, LumbrelShowsItsWindowListsTheTreeAndClosesOnRequest) {
    tree.MakeFile(L"work\\a.vbp");
    tree.MakeFile(L"work\\sub\\b.vbp");
    test::WriteIniBytes(settingsFile.path(),
                        "[" + ToAnsi(kStartDirectorySection) + "]\r\niEnableInitialDir=0\r\n");
    test::LumbrelDriver lumbrel;
    ASSERT_EQ(test::LumbrelExePath(), kFolder + L"Lumbrel.exe");
    ASSERT_TRUE(lumbrel.Start(tree.Path(L"work"))) << "cannot start the unpacked program";
    ASSERT_NE(lumbrel.FindMainWindow(60s), nullptr) << "no window";
    EXPECT_TRUE(lumbrel.WaitUntil([&] { return lumbrel.StatusText() == L"2個のVBPﾌｧｲﾙ"; }, 60s))
        << "status never showed the count";
    EXPECT_EQ(lumbrel.ListEntries(), (std::vector<std::wstring>{L"a.vbp", L"sub\\b.vbp"}));
    lumbrel.Close();
    DWORD exitCode = 1;
    ASSERT_TRUE(lumbrel.WaitForExit(20s, exitCode)) << "still running after the close";
    EXPECT_EQ(exitCode, 0u);
}

#if LUMBREL_PACKAGE_HAS_BATCH
TEST_F(PackageProgramTest, LumbrelBatchListsTheProjectsOfASmallTree) {
    tree.MakeFile(L"work\\a.vbp");
    tree.MakeFile(L"work\\sub\\b.vbp");
    ASSERT_EQ(test::LumbrelBatchExePath(), kFolder + L"LumbrelBatch.exe");
    const test::ConsoleBatchRun run = test::RunConsoleBatch({L"/list", tree.Path(L"work")}, tree.root(), 60s);
    ASSERT_TRUE(run.ended) << "still running";
    EXPECT_EQ(run.exitCode, 0u) << ToAnsi(run.err);
    EXPECT_EQ(run.lines,
              (std::vector<std::wstring>{tree.Path(L"work\\a.vbp"), tree.Path(L"work\\sub\\b.vbp")}));
}
#endif

}  // namespace
}  // namespace lumbrel

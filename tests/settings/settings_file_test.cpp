// The settings file through the real private-profile functions, on the real
// "Lumbrel.INI" of the Windows directory (put back as it was after each test).
#include <gtest/gtest.h>

#include "settings/ini_value.h"
#include "settings/settings_file.h"
#include "settings/windows_dir_files.h"
#include "support/temp_tree.h"
#include "toolkit/encoding.h"

namespace lumbrel {
namespace {

// The section names as Shift-JIS bytes, spelt out so that a wrong code page
// on either side shows.
const std::string kStartDirBytes = "\x8B\x4E\x93\xAE\xC3\xDE\xA8\xDA\xB8\xC4\xD8";  // 起動ﾃﾞｨﾚｸﾄﾘ
const std::string kFileListBytes = "\xCC\xA7\xB2\xD9\xD8\xBD\xC4";                  // ﾌｧｲﾙﾘｽﾄ
// optSearch(0..2).
constexpr int kScopeButtons = 3;

class SettingsFileTest : public testing::Test {
protected:
    test::PreservedFile ini_{test::InWindowsDirectory(kSettingsFileName)};

    void Write(const std::string& bytes) { test::WriteIniBytes(ini_.path(), bytes); }
    std::string Bytes() const { return test::ReadBytes(ini_.path()); }
};

TEST_F(SettingsFileTest, LoadsAFileWrittenByHandInShiftJis) {
    Write("[" + kStartDirBytes + "]\r\nsInitialDir=C:\\" + ToAnsi(L"表計算\\ソース") +
          "\r\niEnableInitialDir=1\r\n[" + kFileListBytes +
          "]\r\niSearchOption=2\r\n[Visual Basic]\r\nsVB16location=C:\\VB\\VB.EXE\r\n"
          "sVB32location=C:\\" +
          ToAnsi(L"開発") + "\\VB32.EXE\r\n");
    ProgramSettings settings;
    LoadSettings(settings);
    EXPECT_EQ(settings.sInitialDir, L"C:\\表計算\\ソース");
    EXPECT_EQ(settings.iEnableInitialDir, 1);
    EXPECT_EQ(settings.iSearchOption, 2);
    EXPECT_EQ(settings.iShowAbsolutePath, 0);  // key absent
    EXPECT_EQ(settings.sVB16location, L"C:\\VB\\VB.EXE");
    EXPECT_EQ(settings.sVB32location, L"C:\\開発\\VB32.EXE");
}

TEST_F(SettingsFileTest, MissingFileOrSectionReadsAsDefaults) {
    ProgramSettings settings{L"old", 1, 2, 1, L"a", L"b"};
    LoadSettings(settings);  // no file at all
    EXPECT_EQ(settings.sInitialDir, L"");
    EXPECT_EQ(settings.iEnableInitialDir, 0);
    EXPECT_EQ(settings.iSearchOption, 0);
    EXPECT_EQ(settings.iShowAbsolutePath, 0);
    EXPECT_EQ(settings.sVB16location, L"");
    EXPECT_EQ(settings.sVB32location, L"");

    Write("[" + kFileListBytes + "]\r\niSearchOption=1\r\n");
    settings = {L"old", 1, 2, 1, L"a", L"b"};
    LoadSettings(settings);
    EXPECT_EQ(settings.sInitialDir, L"");
    EXPECT_EQ(settings.iEnableInitialDir, 0);
    EXPECT_EQ(settings.iSearchOption, 1);
}

TEST_F(SettingsFileTest, SaveWritesShiftJisSectionsAndLeavesVisualBasicAlone) {
    const std::string visualBasic = "[Visual Basic]\r\nsVB16location=C:\\VB\\VB.EXE\r\nsVB32location=C:\\" +
                                    ToAnsi(L"表") + "\\VB32.EXE\r\n";
    Write(visualBasic);
    const ProgramSettings saved{L"", 1, 1, 0, L"ignored16", L"ignored32"};
    SaveSettings(saved);

    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find("[" + kStartDirBytes + "]"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("[" + kFileListBytes + "]"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("sInitialDir=\r\n"), std::string::npos) << bytes;  // empty, but present
    EXPECT_NE(bytes.find("iEnableInitialDir=1\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("iSearchOption=1\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("iShowAbsolutePath=0\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("ignored"), std::string::npos) << bytes;
    // The section the user edits comes through byte for byte.
    EXPECT_EQ(bytes.substr(0, visualBasic.size()), visualBasic);
    EXPECT_EQ(bytes.find("[Visual Basic]", 1), std::string::npos) << bytes;
}

TEST_F(SettingsFileTest, SaveThenLoadGivesTheRecordBack) {
    Write("[Visual Basic]\r\nsVB32location=C:\\VB\\VB32.EXE\r\n");
    SaveSettings({L"D:\\能力\\十字", 1, 2, 1, L"", L""});
    ProgramSettings loaded;
    LoadSettings(loaded);
    EXPECT_EQ(loaded.sInitialDir, L"D:\\能力\\十字");
    EXPECT_EQ(loaded.iEnableInitialDir, 1);
    EXPECT_EQ(loaded.iSearchOption, 2);
    EXPECT_EQ(loaded.iShowAbsolutePath, 1);
    EXPECT_EQ(loaded.sVB16location, L"");
    EXPECT_EQ(loaded.sVB32location, L"C:\\VB\\VB32.EXE");
}

TEST_F(SettingsFileTest, KeyNamingRule) {
    const std::string original =
        "[K]\r\nab=5\r\nxKey=6\r\nSKey=text\r\nIKey=7\r\nlKey=42\r\niNumber=-3\r\nsText=words\r\nsab=x\r\n";
    Write(original);
    for (const wchar_t* key : {L"ab", L"sa", L"xKey", L"SKey", L"IKey"}) {
        SCOPED_TRACE(testing::Message() << ToAnsi(key));
        EXPECT_FALSE(ReadIniValue(L"K", key).has_value());
        WriteIniValue(L"K", key, L"changed");
        WriteIniValue(L"K", key, 99);
        EXPECT_EQ(Bytes(), original);
    }
    EXPECT_EQ(ReadIniValue(L"K", L"lKey"), IniValue(42));
    EXPECT_EQ(ReadIniValue(L"K", L"iNumber"), IniValue(-3));
    EXPECT_EQ(ReadIniValue(L"K", L"sText"), IniValue(L"words"));
    // The letter rule is ours; the names themselves match without regard to case.
    EXPECT_EQ(ReadIniValue(L"K", L"sKEY"), IniValue(L"text"));
    EXPECT_EQ(ReadIniValue(L"K", L"sab"), IniValue(L"x"));  // 3 characters are enough
    EXPECT_EQ(ReadIniValue(L"K", L"lMissing"), IniValue(0));
    EXPECT_EQ(ReadIniValue(L"K", L"sMissing"), IniValue(L""));

    WriteIniValue(L"K", L"lKey", -7);
    EXPECT_NE(Bytes().find("lKey=-7\r\n"), std::string::npos) << Bytes();
    EXPECT_EQ(ReadIniValue(L"K", L"lKey"), IniValue(-7));
    // Every type letter writes its value as text, whatever that value is.
    WriteIniValue(L"K", L"iNumber", L"12");
    EXPECT_EQ(ReadIniValue(L"K", L"iNumber"), IniValue(12));
}

TEST_F(SettingsFileTest, TextValuesAreCutAt255BytesAndKeepDoubleByteCharacters) {
    const std::string long300 = std::string(150, 'a') + std::string(150, 'b');
    const std::wstring kanji = L"C:\\表示\\ソフト開発\\十能";
    Write("[S]\r\nsLong=" + long300 + "\r\nsKanji=" + ToAnsi(kanji) + "\r\nsFull=" +
          ToAnsi(std::wstring(127, L'表')) + "x\r\nsSplit=" + ToAnsi(std::wstring(128, L'表')) + "\r\n");
    EXPECT_EQ(ReadIniValue(L"S", L"sLong"), IniValue(std::wstring(150, L'a') + std::wstring(105, L'b')));
    EXPECT_EQ(ReadIniValue(L"S", L"sKanji"), IniValue(kanji));
    // 255 bytes exactly: 127 double-byte characters and one more byte.
    EXPECT_EQ(ReadIniValue(L"S", L"sFull"), IniValue(std::wstring(127, L'表') + L"x"));
    // The 255th byte would be the first half of a character: it is left out,
    // and no NUL takes its place in the text.
    EXPECT_EQ(ReadIniValue(L"S", L"sSplit"), IniValue(std::wstring(127, L'表')));
}

TEST_F(SettingsFileTest, OutOfRangeNumbersAreKeptButNotUsedAsIndices) {
    Write("[" + kStartDirBytes + "]\r\niEnableInitialDir=70000\r\n[" + kFileListBytes +
          "]\r\niSearchOption=7\r\niShowAbsolutePath=-1\r\n");
    ProgramSettings settings;
    LoadSettings(settings);
    EXPECT_EQ(settings.iEnableInitialDir, 0);  // beyond 16 bits: the default
    EXPECT_EQ(settings.iSearchOption, 7);      // kept as read
    EXPECT_EQ(settings.iShowAbsolutePath, -1);
    EXPECT_EQ(SearchScopeIndex(settings, kScopeButtons), 0);
    EXPECT_TRUE(ShowsAbsolutePaths(settings));
}

// iTimeoutSeconds is ours, not one of the old 16-bit keys: a day or a week is
// a limit, a number past what a wait can count is the longest limit, and
// anything but a plain number is no limit.
TEST_F(SettingsFileTest, TheTimeLimitIsAnyWholeNumberOfSecondsAndAnythingElseIsNone) {
    const struct {
        const char* value;
        std::uint32_t seconds;
    } cases[] = {
        {"600", 600},
        {"32768", 32768},
        {"86400", 86400},
        {"604800", 604800},
        {"4294967", kMostTimeLimitSeconds},
        {"4294967298", kMostTimeLimitSeconds},
        {"99999999999999999999999", kMostTimeLimitSeconds},
        {"  42  ", 42},
        {"0", 0},
        {"-5", 0},
        {"+5", 0},
        {"1.5", 0},
        {"10s", 0},
        {"0x10", 0},
        {"ten", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Write("[" + ToAnsi(kBuildSection) + "]\r\niTimeoutSeconds=" + c.value + "\r\n");
        ProgramSettings settings;
        settings.iTimeoutSeconds = 7;
        LoadSettings(settings);
        EXPECT_EQ(settings.iTimeoutSeconds, c.seconds);
    }
}

TEST_F(SettingsFileTest, AHandEditedMessStillLoads) {
    // No "=", binary bytes, a line far beyond any buffer, a lone Shift-JIS
    // lead byte and a duplicate key: what can be read is read, the rest is
    // the default, and the load always comes back.
    Write("[" + kStartDirBytes + "]\r\njust words\r\nsInitialDir=\x81\r\n" + std::string(5000, 'x') +
          "\r\n\x01\x02\xff\xfe=\x7f\r\niEnableInitialDir=1\r\niEnableInitialDir=0\r\n[" + kFileListBytes +
          "]\r\niSearchOption=two\r\niShowAbsolutePath=1\r\n[Visual Basic\r\nsVB32location=C:\\x\r\n");
    ProgramSettings settings;
    LoadSettings(settings);
    EXPECT_EQ(settings.iEnableInitialDir, 1);  // the first of the duplicates
    EXPECT_EQ(settings.iSearchOption, 0);      // not a number
    EXPECT_EQ(settings.iShowAbsolutePath, 1);
    EXPECT_LE(settings.sInitialDir.size(), 1u);
}

TEST(SettingsIndices, ValuesOutsideTheListedOnesCountAsTheFirstButton) {
    struct Case {
        std::int16_t value;
        int initialDir;
        int scope;
        bool absolute;
    };
    for (const Case& c : std::initializer_list<Case>{{0, 0, 0, false},
                                                     {1, 1, 1, true},
                                                     {2, 0, 2, true},
                                                     {3, 0, 0, true},
                                                     {-1, 0, 0, true},
                                                     {32767, 0, 0, true},
                                                     {-32768, 0, 0, true}}) {
        SCOPED_TRACE(c.value);
        ProgramSettings settings;
        settings.iEnableInitialDir = settings.iSearchOption = settings.iShowAbsolutePath = c.value;
        EXPECT_EQ(InitialDirIndex(settings), c.initialDir);
        EXPECT_EQ(SearchScopeIndex(settings, kScopeButtons), c.scope);
        EXPECT_EQ(ShowsAbsolutePaths(settings), c.absolute);
    }
}

TEST_F(SettingsFileTest, BuildPlanKeysReadAsTodayWhenMissingAndComeBackWhenSaved) {
    const std::string buildSection = "[" + ToAnsi(kBuildSection) + "]\r\n";
    Write(buildSection + "iCaptureErrors=1\r\n");
    ProgramSettings settings;
    settings.iParallelBuilds = 9;
    LoadSettings(settings);
    EXPECT_EQ(settings.iBuildOrder, 0);
    EXPECT_EQ(settings.iSkipUpToDate, 0);
    EXPECT_EQ(settings.iParallelBuilds, 1);

    Write(buildSection + "iBuildOrder=1\r\niSkipUpToDate=1\r\niParallelBuilds=12\r\n");
    LoadSettings(settings);
    EXPECT_EQ(settings.iBuildOrder, 1);
    EXPECT_EQ(settings.iSkipUpToDate, 1);
    EXPECT_EQ(settings.iParallelBuilds, 12);

    settings.iBuildOrder = 0;
    settings.iParallelBuilds = 4;
    SaveSettings(settings);
    ProgramSettings loaded;
    LoadSettings(loaded);
    EXPECT_EQ(loaded.iBuildOrder, 0);
    EXPECT_EQ(loaded.iSkipUpToDate, 1);
    EXPECT_EQ(loaded.iParallelBuilds, 4);
}

TEST(SettingsIndices, ParallelBuildsOutsideOneToSixteenCountAsOne) {
    const std::pair<std::int16_t, int> cases[] = {{1, 1}, {3, 3}, {16, 16}, {0, 1}, {17, 1}, {-4, 1}, {32767, 1}};
    for (const auto& [value, lanes] : cases) {
        ProgramSettings settings;
        settings.iParallelBuilds = value;
        EXPECT_EQ(ParallelBuilds(settings), lanes) << value;
    }
}

}  // namespace
}  // namespace lumbrel

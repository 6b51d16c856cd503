// The first-start move of "Lumbrel.INI" from the current directory into the
// Windows directory, with real files in both places.
#include <windows.h>

#include <gtest/gtest.h>

#include "settings/ini_value.h"
#include "settings/relocate_settings.h"
#include "settings/settings_file.h"
#include "settings/windows_dir_files.h"
#include "support/temp_tree.h"
#include "support/test_services.h"

namespace lumbrel {
namespace {

const std::string kLocalBytes = "[\xCC\xA7\xB2\xD9\xD8\xBD\xC4]\r\niSearchOption=2\r\n";  // [ﾌｧｲﾙﾘｽﾄ]
const std::string kWindowsBytes = "[\xCC\xA7\xB2\xD9\xD8\xBD\xC4]\r\niSearchOption=1\r\n";

// Real services, except a copy that reports success without writing the
// whole file: a full disk or a network share that drops the connection.
class ShortCopyServices final : public Services {
public:
    std::wstring FindFirstName(const std::wstring& pattern) override { return real.FindFirstName(pattern); }
    std::wstring FindNextName() override { return real.FindNextName(); }
    bool ReadDirectory(const std::wstring& directory, std::vector<DirectoryEntry>& entries) override {
        return real.ReadDirectory(directory, entries);
    }
    bool CopyFileTo(const std::wstring& source, const std::wstring& target) override {
        test::WriteBytes(target, test::ReadBytes(source).substr(0, 5));
        return true;
    }
    bool DeleteFileAt(const std::wstring& path) override { return real.DeleteFileAt(path); }
    int ShowMessage(const std::wstring&, unsigned, const std::optional<std::wstring>&) override {
        ADD_FAILURE() << "the relocation shows nothing";
        return kAnswerOk;
    }
    void YieldToMessageLoop() override {}
    ScreenMeasures Screen() override { return {}; }
    std::uint32_t TickCount() override { return 0; }
    std::optional<TypeLibraryIdentity> ReadTypeLibrary(const std::wstring& path) override {
        return real.ReadTypeLibrary(path);
    }

    RealServices real;
};

class RelocateSettingsTest : public testing::Test {
protected:
    test::PreservedFile windowsIni_{test::InWindowsDirectory(kSettingsFileName)};
    test::TempTree tree_;
    test::CurrentDirectoryScope cwd_{tree_.root()};
    const std::wstring localIni_ = tree_.Path(kSettingsFileName);
    test::TestServices services_;
};

TEST_F(RelocateSettingsTest, FirstStartMovesTheFileAndItsSettingsLoad) {
    test::WriteIniBytes(localIni_, kLocalBytes);
    RelocateSettingsFile(services_);
    EXPECT_EQ(test::ReadBytes(windowsIni_.path()), kLocalBytes);
    EXPECT_FALSE(test::FileExists(localIni_));
    ProgramSettings settings;
    LoadSettings(settings);
    EXPECT_EQ(settings.iSearchOption, 2);
    EXPECT_TRUE(services_.messages.empty());
}

TEST_F(RelocateSettingsTest, AReadOnlyOriginalGivesAWritableCopyOfTheSameBytes) {
    test::WriteIniBytes(localIni_, kLocalBytes);
    SetFileAttributesW(localIni_.c_str(), FILE_ATTRIBUTE_READONLY);
    RelocateSettingsFile(services_);
    const DWORD attributes = GetFileAttributesW(windowsIni_.path().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(test::ReadBytes(windowsIni_.path()), kLocalBytes);
    SetFileAttributesW(localIni_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(RelocateSettingsTest, WithBothFilesNeitherChanges) {
    test::WriteIniBytes(localIni_, kLocalBytes);
    test::WriteIniBytes(windowsIni_.path(), kWindowsBytes);
    RelocateSettingsFile(services_);
    EXPECT_EQ(test::ReadBytes(localIni_), kLocalBytes);
    EXPECT_EQ(test::ReadBytes(windowsIni_.path()), kWindowsBytes);
}

TEST_F(RelocateSettingsTest, WithNoFileAnywhereNothingIsCreated) {
    RelocateSettingsFile(services_);
    EXPECT_FALSE(test::FileExists(windowsIni_.path()));
    EXPECT_FALSE(test::FileExists(localIni_));
    EXPECT_TRUE(services_.messages.empty());
}

TEST_F(RelocateSettingsTest, StartedInTheWindowsDirectoryAHiddenFileIsNotMovedOntoItself) {
    test::WriteIniBytes(windowsIni_.path(), kWindowsBytes);
    SetFileAttributesW(windowsIni_.path().c_str(), FILE_ATTRIBUTE_HIDDEN);
    test::CurrentDirectoryScope inWindows(test::InWindowsDirectory(L""));
    RelocateSettingsFile(services_);
    EXPECT_EQ(test::ReadBytes(windowsIni_.path()), kWindowsBytes);
}

TEST_F(RelocateSettingsTest, ACopyThatDiffersNeverCostsTheOriginal) {
    test::WriteIniBytes(localIni_, kLocalBytes);
    ShortCopyServices shortCopy;
    RelocateSettingsFile(shortCopy);
    EXPECT_EQ(test::ReadBytes(localIni_), kLocalBytes);
}

}  // namespace
}  // namespace lumbrel

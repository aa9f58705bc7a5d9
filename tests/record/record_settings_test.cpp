/*
 * Checks how the record's settings are read from and saved to INI text, and which directory the
 * record goes to. The settings tests work on a ProfileFile parsed from a string, while the
 * location test makes real folders in a scratch directory and points HOME and the XDG variables
 * there. Its steps depend on order, because a lookup for writing creates the folder that a lookup
 * for reading must leave absent.
 */
#include "record/record_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "record/record_location.h"
#include "record_test_support.h"
#include "support/scoped_env.h"

namespace zl {
namespace {

using test::ScopedEnv;

TEST(RecordSettingsTest, ReadsItsOwnSectionWithDefaultsAndLimits) {
  // KeepDays is held to 1..365: 0 and -4 give 1, while 366 and a number too long for 64 bits give
  // 365. A value that is not wholly a number, such as 12days, gives the default 30, not 12.
  const struct {
    const char* ini;
    RecordSettings expected;
  } cases[] = {
      {"", {true, 30}},
      {"[Record]\r\nEnabled=0\r\nKeepDays=7\r\n", {false, 7}},
      {"[record]\r\nenabled = 1\r\nkeepdays = \"365\"\r\n", {true, 365}},
      {"[Record]\r\nKeepDays=0\r\n", {true, 1}},
      {"[Record]\r\nKeepDays=366\r\n", {true, 365}},
      {"[Record]\r\nKeepDays=-4\r\n", {true, 1}},
      {"[Record]\r\nKeepDays=99999999999999999999\r\n", {true, 365}},
      {"[Record]\r\nEnabled=yes\r\nKeepDays=12days\r\n", {true, 30}},
      {"[Settings]\r\nKeepDays=5\r\nEnabled=0\r\n", {true, 30}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadRecordSettings(ProfileFile::Parse(c.ini)), c.expected) << c.ini;
}

TEST(RecordSettingsTest, ASaveKeepsEveryOtherLineAndReadsBack) {
  ProfileFile file = ProfileFile::Parse("[Settings]\r\nTimeout=1000\r\n; a remark\r\n");
  SaveRecordSettings(file, RecordSettings{false, 90});
  EXPECT_EQ(file.Text(),
            "[Settings]\r\nTimeout=1000\r\n; a remark\r\n[Record]\r\nEnabled=0\r\nKeepDays=90\r\n");
  // The section exists by now, so this save must override the 0 and 90 in it; 400 reads back as
  // the limit, 365.
  SaveRecordSettings(file, RecordSettings{true, 400});
  EXPECT_EQ(LoadRecordSettings(file), (RecordSettings{true, 365}));
  EXPECT_EQ(file.Find("Settings", "Timeout"), "1000");
}

// The record lies beside ZEPHLINK.INI when that is in the program's own folder, and in the
// user's data directory when the settings go to the configuration directory; a reader makes
// no folder.
TEST(RecordLocationTest, BesideTheProgramsOwnSettingsElseInTheDataDirectory) {
  test::ScratchDir dir;
  const std::string own = dir.path() + "/own/";
  const std::string bin = dir.path() + "/bin/";
  std::filesystem::create_directories(own);
  chmod(own.c_str(), 0755);  // the user's own, whatever the umask
  std::filesystem::create_directories(bin);
  const std::string home = dir.path() + "/home";
  const std::string xdg = dir.path() + "/data";
  std::filesystem::create_directories(home);
  const ScopedEnv home_env("HOME", home);
  const ScopedEnv config_env("XDG_CONFIG_HOME", std::nullopt);
  {
    const ScopedEnv data_env("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(RecordDirectoryFor(own, DataDirectoryUse::kWrite), own);
    // Must come before the kWrite lookup below, which makes .local and would defeat the check that
    // reading makes nothing.
    EXPECT_EQ(RecordDirectoryFor(bin, DataDirectoryUse::kRead), home + "/.local/share/zephlink/");
    EXPECT_FALSE(std::filesystem::exists(home + "/.local"));
    EXPECT_EQ(RecordDirectoryFor(bin, DataDirectoryUse::kWrite), home + "/.local/share/zephlink/");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/zephlink"));
  }
  const ScopedEnv data_env("XDG_DATA_HOME", xdg);
  EXPECT_EQ(RecordDirectoryFor(bin, DataDirectoryUse::kRead), xdg + "/zephlink/");
  EXPECT_FALSE(std::filesystem::exists(xdg));
}

}  // namespace
}  // namespace zl

#include "settings/dialog_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_facts.h"

namespace zl {
namespace {

using test::IsLink;
using test::ModeOf;
using test::Slurp;
using test::Spit;

class DialogSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (std::filesystem::temp_directory_path() /
            ("zl-dialog-settings-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    chmod(dir_.c_str(), 0700);
    ini_ = dir_ + "/ZEPHLINK.INI";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string ini_;
};

TEST_F(DialogSettingsTest, ReadsBothSectionsAndTheDefaultsWhereTheFileGivesNone) {
  const DialogSettings defaults;
  const struct {
    const char* name;
    const char* text;  // null: no file; empty: a folder in the file's place
    DialogSettings expected;
  } cases[] = {
      {"no file", nullptr, defaults},
      {"a file that cannot be read", "", defaults},
      {"neither section", "[Options]\r\nTimeout=1000\r\n", defaults},
      {"both",
       "[Record]\r\nEnabled=0\r\nKeepDays=7\r\n[Network]\r\nPreferIPv6=1\r\n",
       {{false, 7}, {true}}},
      {"values out of reach",
       "[Record]\r\nKeepDays=999\r\n[Network]\r\nPreferIPv6=yes\r\n",
       {{true, 365}, {false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(ini_);
    if (c.text && *c.text)
      Spit(ini_, c.text);
    else if (c.text)
      std::filesystem::create_directory(ini_);
    EXPECT_EQ(ReadDialogSettings(ini_), c.expected);
  }
}

// Only the section whose settings changed is written; every other line stays as the user or
// another part of the program left it, the edits made while the dialog was open included.
TEST_F(DialogSettingsTest, ASaveWritesOnlyTheChangedSectionIntoTheFileAsItIsNow) {
  const std::string others = "; mine\r\n[Options]\r\nTimeout=1000\r\n";
  const std::string record = "[Record]\r\nEnabled=1\r\nKeepDays=999\r\nNote=x\r\n";
  const std::string network = "[Network]\r\nPreferIPv6=yes\r\nOther=y\r\n";
  Spit(ini_, others + record + network);
  const DialogSettings before = ReadDialogSettings(ini_);

  DialogSettings after = before;
  after.network.prefer_ipv6 = true;
  Spit(ini_, others + record + network + "[Later]\r\nk=v\r\n");  // edited meanwhile
  ASSERT_EQ(SaveDialogSettings(ini_, before, after), DialogSettingsSaved::kWritten);
  EXPECT_EQ(Slurp(ini_),
            others + record + "[Network]\r\nPreferIPv6=1\r\nOther=y\r\n" + "[Later]\r\nk=v\r\n");

  DialogSettings later = after;
  later.record.enabled = false;
  ASSERT_EQ(SaveDialogSettings(ini_, after, later), DialogSettingsSaved::kWritten);
  EXPECT_EQ(Slurp(ini_), others + "[Record]\r\nEnabled=0\r\nKeepDays=365\r\nNote=x\r\n" +
                             "[Network]\r\nPreferIPv6=1\r\nOther=y\r\n[Later]\r\nk=v\r\n");
  EXPECT_EQ(ReadDialogSettings(ini_), later);
}

TEST_F(DialogSettingsTest, NothingChangedWritesNothingAndAnUnreadableFileIsLeftAlone) {
  DialogSettings before;
  ASSERT_EQ(SaveDialogSettings(ini_, before, before), DialogSettingsSaved::kWritten);
  EXPECT_FALSE(std::filesystem::exists(ini_));  // no file made for defaults

  DialogSettings after = before;
  after.record.keep_days = 12;
  std::filesystem::create_directory(ini_);
  EXPECT_EQ(SaveDialogSettings(ini_, before, after), DialogSettingsSaved::kUnreadable);
  EXPECT_TRUE(std::filesystem::is_directory(ini_));
}

// The settings file holds what the user did: a new one is theirs alone, a link they made in
// their own folder stays a link, and a link planted in a folder others may write is not
// followed.
TEST_F(DialogSettingsTest, TheFileKeepsThePrivateFilesRules) {
  DialogSettings before;
  DialogSettings after = before;
  after.network.prefer_ipv6 = true;
  const mode_t old_mask = umask(022);
  EXPECT_EQ(SaveDialogSettings(ini_, before, after), DialogSettingsSaved::kWritten);
  umask(old_mask);
  EXPECT_EQ(ModeOf(ini_), 0600u);

  chmod(ini_.c_str(), 0640);
  EXPECT_EQ(SaveDialogSettings(ini_, after, before), DialogSettingsSaved::kWritten);
  EXPECT_EQ(ModeOf(ini_), 0640u);  // an existing file keeps its mode

  const std::string kept = dir_ + "/dotfiles.ini";
  std::filesystem::rename(ini_, kept);
  std::filesystem::create_symlink(kept, ini_);
  EXPECT_EQ(SaveDialogSettings(ini_, before, after), DialogSettingsSaved::kWritten);
  EXPECT_TRUE(IsLink(ini_));
  EXPECT_EQ(ReadDialogSettings(kept), after);

  const std::string shared = dir_ + "/shared";
  std::filesystem::create_directory(shared);
  chmod(shared.c_str(), 01777);
  const std::string planted = shared + "/ZEPHLINK.INI";
  std::filesystem::create_symlink(kept, planted);
  const std::string text = Slurp(kept);
  EXPECT_EQ(SaveDialogSettings(planted, after, before), DialogSettingsSaved::kUnreadable);
  EXPECT_EQ(Slurp(kept), text);
  EXPECT_EQ(ReadDialogSettings(planted), DialogSettings{});
}

}  // namespace
}  // namespace zl

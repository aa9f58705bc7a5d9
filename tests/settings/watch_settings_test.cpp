#include "settings/watch_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "record/record_test_support.h"

namespace zl {
namespace {

WatchSettings With(int interval_ms, int loss, int rating, bool notify, bool login,
                   bool told = false) {
  return WatchSettings{interval_ms, loss, rating, notify, login, told};
}

TEST(WatchSettingsTest, ReadsItsOwnSectionWithDefaultsAndLimits) {
  const WatchSettings defaults;
  EXPECT_EQ(defaults, With(1000, 2, 3, true, false));
  const struct {
    const char* ini;
    WatchSettings expected;
  } cases[] = {
      {"", defaults},
      {"[Watch]\r\nInterval=250\r\nAlertLoss=5\r\nAlertRating=4\r\nNotifications=0\r\n"
       "StartAtLogin=1\r\nTrayToldOnce=1\r\n",
       With(250, 5, 4, false, true, true)},
      // Names in any letter case, values trimmed and unquoted as the file reads them.
      {"[watch]\r\ninterval = \"60000\"\r\nnotifications=1\r\n", With(60000, 2, 3, true, false)},
      // Each end of each limit, and past it.
      {"[Watch]\r\nInterval=199\r\nAlertLoss=0\r\nAlertRating=0\r\n", With(200, 1, 1, true, false)},
      {"[Watch]\r\nInterval=60001\r\nAlertLoss=101\r\nAlertRating=7\r\n",
       With(60000, 100, 6, true, false)},
      {"[Watch]\r\nInterval=-5\r\n", With(200, 2, 3, true, false)},
      {"[Watch]\r\nInterval=99999999999999999999\r\nAlertLoss=-99999999999999999999\r\n",
       With(60000, 1, 3, true, false)},
      // What is not a number or a flag leaves the default.
      {"[Watch]\r\nInterval=1s\r\nAlertLoss=\r\nAlertRating=poor\r\nNotifications=yes\r\n"
       "StartAtLogin=true\r\n",
       defaults},
      {"[Watch]\r\nInterval=0x100\r\nAlertLoss= 3\r\n", With(1000, 3, 3, true, false)},
      // Keys of the same name in another section are not the watch's.
      {"[Options]\r\nInterval=5000\r\nNotifications=0\r\n", defaults},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadWatchSettings(ProfileFile::Parse(c.ini)), c.expected) << c.ini;
}

TEST(WatchSettingsTest, ASaveKeepsEveryOtherLineClampsAndReadsBack) {
  ProfileFile file = ProfileFile::Parse("[Options]\r\nPingPause=1000\r\n; a remark\r\n");
  SaveWatchSettings(file, With(500, 10, 5, false, true));
  EXPECT_EQ(file.Text(),
            "[Options]\r\nPingPause=1000\r\n; a remark\r\n[Watch]\r\nInterval=500\r\n"
            "AlertLoss=10\r\nAlertRating=5\r\nNotifications=0\r\nStartAtLogin=1\r\n"
            "TrayToldOnce=0\r\n");
  EXPECT_EQ(LoadWatchSettings(file), With(500, 10, 5, false, true));

  // A second save replaces the lines in place; numbers outside their limits go to the end.
  SaveWatchSettings(file, With(10, 0, 9, true, false));
  EXPECT_EQ(LoadWatchSettings(file), With(200, 1, 6, true, false));
  EXPECT_EQ(file.Find("Options", "PingPause"), "1000");
  EXPECT_EQ(file.Text().find("[Watch]"), file.Text().rfind("[Watch]"));
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

TEST(WatchSettingsTest, TheFilesWatchSectionIsReadAndWrittenInPlace) {
  test::ScratchDir dir;
  const std::string ini = dir.File("ZEPHLINK.INI");
  EXPECT_EQ(ReadWatchSettings(ini), WatchSettings{});  // no file yet: the defaults
  ASSERT_TRUE(WriteProfileString(ini, "Options", "PingPause", "750"));
  ASSERT_TRUE(WriteWatchSettings(ini, With(5000, 3, 2, true, false, true)));
  EXPECT_EQ(ReadWatchSettings(ini), With(5000, 3, 2, true, false, true));
  EXPECT_EQ(GetProfileString(ini, "Options", "PingPause"), "750");
  struct stat st {};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace zl

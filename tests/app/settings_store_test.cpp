/*
 * Checks, on real files, how servers, user hosts, probe settings, window place and column widths
 * pass to and from two INI files, and how a server is picked by time zone. LoadSettings fills the
 * drop-down, the settings and the advanced flag in place and returns the window and the columns.
 * The round trip loads its first save into new objects, so what it finds there came through the
 * file. The time-zone test needs no files.
 */
#include "app/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/profile_file.h"
#include "support/fakes.h"

namespace zl {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's files. Only the directory is made, so a file that a test does not write is a missing
    // one.
    dir = std::filesystem::temp_directory_path() /
          ("zl-settings-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    files = {(dir / "ZEPHLINK.INI").string(), (dir / "SERVER.CFG").string()};
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const std::string& path, const std::string& text) {
    // Binary mode keeps each \r\n as given; the unnamed stream closes at the end of the statement,
    // so a following Load() sees the whole text.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  LoadedSettings Load() { return LoadSettings(files, combo, settings, advanced); }

  std::filesystem::path dir;
  SettingsFiles files;
  test::FakeHostCombo combo;
  ProbeSettings settings;
  std::atomic<uint16_t> advanced{0};
};

TEST_F(SettingsStoreTest, WindowsWrittenFilesLoadTheSame) {
  Write(files.server_file,
        "; list\r\n[gameservers]\r\n0 = Iron Coast (ironcoast.example),-5\r\n"
        "1=IRON COAST (IRONCOAST.EXAMPLE),3\r\n2=No Comma (nc.example)\r\n3=Zero (z.example),0\r\n"
        "[Other]\r\n4=Late (late.example),1\r\n");
  Write(files.settings_file,
        "[OPTIONS]\r\n maxtimeout = 70000\r\nPingBuff=-1\r\nTTL=\"0\"\r\nAdvanced=1\r\n"
        "Left=65531\r\nTop=12\r\nWidth=300\r\nHeight=150\r\ncurrentselection=mine.example\r\n"
        "[hosts]\r\n0=mine.example,ignored\r\n1=iron coast (IRONCOAST.example)\r\n2=other\r\n"
        "[Columns]\r\nCol_0=100\r\nCol_3=70000\r\n[Options]\r\nMaxHops=99\r\n");
  LoadedSettings loaded = Load();
  auto entries = combo.Entries();
  // Servers come first: four lines less one repeat, case ignored, give 3; three hosts less one
  // repeat give 2. Key 4 stands under [Other] and adds nothing. An ASSERT, since the lines below
  // index up to entries[4].
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].text, "Iron Coast (ironcoast.example)");
  // The high 16 bits hold the signed offset, -5 as 0xFFFB; the low ones hold 0x80, which tells a
  // server at offset 0 from a user host, whose data is 0.
  EXPECT_EQ(entries[0].data, 0xFFFB0080u);  // the first of two equal texts wins, with its offset
  EXPECT_EQ(entries[1].text, "No Comma (nc.example)");
  EXPECT_EQ(entries[1].data, 0xFFFF0080u);  // no comma: offset -1
  EXPECT_EQ(entries[2].data, 0x80u);        // offset 0
  EXPECT_EQ(entries[3].text, "mine.example");
  EXPECT_EQ(entries[3].data, 0u);
  EXPECT_EQ(entries[4].text, "other");  // the user host equal to a server is not added again
  // Values are cut to 16 bits: 70000 - 65536 = 4464, and the -1 of PingBuff becomes 65535.
  EXPECT_EQ(settings.Get(kMaxTimeout), 70000u & 0xFFFF);
  EXPECT_EQ(settings.Get(kPingBuff), 65535u);
  EXPECT_EQ(settings.Get(kTtl), 0u);       // a loaded 0 is used as it is
  EXPECT_EQ(settings.Get(kMaxHops), 20u);  // the second [Options] section is not read
  EXPECT_EQ(settings.Get(kPingRetries), 3u);
  EXPECT_EQ(advanced.load(), 1);
  // Stored unsigned, read signed: 65531 - 65536 = -5.
  EXPECT_EQ(loaded.window.SignedLeft(), -5);
  EXPECT_EQ(loaded.window.SignedTop(), 12);
  EXPECT_EQ(loaded.window.width, 300);
  EXPECT_EQ(combo.CurrentSelection(), 3);
  EXPECT_EQ(loaded.column_widths_du[0], 100);
  EXPECT_EQ(loaded.column_widths_du[3], 70000 & 0xFFFF);
  // A width without a key stays empty, so it can be told from a stored 0.
  EXPECT_FALSE(loaded.column_widths_du[1].has_value());
}

TEST_F(SettingsStoreTest, MissingFilesKeepDefaultsAndUnmatchedSelectionSelectsNothing) {
  Write(files.settings_file, "[Options]\r\nCurrentSelection=gone.example\r\n");
  LoadedSettings loaded = Load();
  EXPECT_EQ(combo.Count(), 0);
  EXPECT_EQ(combo.CurrentSelection(), -1);
  EXPECT_EQ(settings.Snapshot(), kDefaultProbeSettings);
  EXPECT_EQ(loaded.window.width, 0);
}

TEST_F(SettingsStoreTest, SaveRoundTripKeepsTenMostRecentHostsAndSkipsServers) {
  combo.Add("Iron Coast (ic.example)", ServerItemData(-5));
  for (int i = 0; i < 12; ++i) combo.Add("host" + std::to_string(i) + ".example", 0);
  settings.Set(kPingPause, 250);
  SaveValues v;
  v.advanced = 1;
  v.window = {400, 200, 65531, 7};
  v.current_text = "host3.example";
  v.column_widths_du = {84, 47, 18, 30, 28, 26, 28, 46};
  SaveSettings(files, combo, settings, v);
  std::string text = Read(files.settings_file);
  // Numbering starts at host0 although the server stands before it in the list: servers take no
  // number.
  EXPECT_NE(text.find("[Hosts]\r\n0=host0.example\r\n"), std::string::npos);
  EXPECT_NE(text.find("9=host9.example\r\n"), std::string::npos);
  EXPECT_EQ(text.find("host10.example"), std::string::npos);
  EXPECT_EQ(text.find("Iron Coast"), std::string::npos);
  EXPECT_NE(text.find("Left=65531\r\n"), std::string::npos);
  EXPECT_NE(text.find("Col_7=46\r\n"), std::string::npos);

  test::FakeHostCombo again;
  ProbeSettings s2;
  std::atomic<uint16_t> adv2{0};
  LoadedSettings loaded = LoadSettings(files, again, s2, adv2);
  EXPECT_EQ(again.Count(), 10);
  EXPECT_EQ(again.EditText(), "host3.example");
  EXPECT_EQ(s2.Get(kPingPause), 250u);
  EXPECT_EQ(loaded.window.SignedLeft(), -5);
  EXPECT_EQ(loaded.window.width, 400);
  EXPECT_EQ(adv2.load(), 1);

  // A save in simple mode keeps the size of the last advanced save.
  v.advanced = 0;
  // Width 111 and height 55 must not replace the saved 400 and 200, while the new left, 3, must be
  // stored.
  v.window = {111, 55, 3, 4};
  v.current_text = "";
  SaveSettings(files, combo, settings, v);
  loaded = LoadSettings(files, again, s2, adv2);
  EXPECT_EQ(loaded.window.width, 400);
  EXPECT_EQ(loaded.window.height, 200);
  EXPECT_EQ(loaded.window.left, 3);
  EXPECT_EQ(adv2.load(), 0);
  EXPECT_EQ(GetProfileString(files.settings_file, "Options", "CurrentSelection"), "");
  EXPECT_EQ(again.CurrentSelection(), -1);
}

TEST(SelectNearestServer, TimeZoneCircle) {
  const struct {
    const char* name;
    // Minutes to add to local time to get UTC, so west is positive: 420 is UTC-7.
    long bias;
    std::vector<int> offsets;  // 0 stands for a user host
    int expected;
  } cases[] = {
      {"UTC-7: two at one hour, the lowest in the list wins", 420, {-5, -6, -8}, 2},
      {"UTC+12 and -12 are neighbours", -720, {-12}, 0},
      {"India counts as +5", -330, {3, 5, 8}, 1},
      {"only offset-0 entries and user hosts", 0, {0, 0}, -1},
      {"UTC+13 is placed at +12", -780, {-12, 9}, 0},
      {"UTC+14 does not hang", -840, {11}, 0},
      {"exact match", 300, {-4, -5, -6}, 1},
  };
  for (const auto& c : cases) {
    test::FakeHostCombo combo;
    for (int o : c.offsets) combo.Add("s" + std::to_string(o), o ? ServerItemData(o) : 0);
    // For bias 420, -6 and -8 both lie one hour from -7, and the later entry, index 2, wins. The
    // index is both returned and selected; -1 means no server was picked.
    EXPECT_EQ(SelectNearestServer(combo, c.bias), c.expected) << c.name;
    EXPECT_EQ(combo.CurrentSelection(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zl

#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "support/fakes.h"

namespace zl {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("zl-settings-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    files = {(dir / "ZEPHLINK.INI").string(), (dir / "SERVER.CFG").string()};
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  LoadedSettings Load() { return LoadSettings(files, combo, settings, advanced); }

  std::filesystem::path dir;
  DataFiles files;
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
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].text, "Iron Coast (ironcoast.example)");
  EXPECT_EQ(entries[0].data, 0xFFFB0080u);  // the first of two equal texts wins, with its offset
  EXPECT_EQ(entries[1].text, "No Comma (nc.example)");
  EXPECT_EQ(entries[1].data, 0xFFFF0080u);  // no comma: offset -1
  EXPECT_EQ(entries[2].data, 0x80u);        // offset 0
  EXPECT_EQ(entries[3].text, "mine.example");
  EXPECT_EQ(entries[3].data, 0u);
  EXPECT_EQ(entries[4].text, "other");  // the user host equal to a server is not added again
  EXPECT_EQ(settings.Get(kMaxTimeout), 70000u & 0xFFFF);
  EXPECT_EQ(settings.Get(kPingBuff), 65535u);
  EXPECT_EQ(settings.Get(kTtl), 0u);       // a loaded 0 is used as it is
  EXPECT_EQ(settings.Get(kMaxHops), 20u);  // the second [Options] section is not read
  EXPECT_EQ(settings.Get(kPingRetries), 3u);
  EXPECT_EQ(advanced.load(), 1);
  EXPECT_EQ(loaded.window.SignedLeft(), -5);
  EXPECT_EQ(loaded.window.SignedTop(), 12);
  EXPECT_EQ(loaded.window.width, 300);
  EXPECT_EQ(combo.CurrentSelection(), 3);
  EXPECT_EQ(loaded.column_widths_du[0], 100);
  EXPECT_EQ(loaded.column_widths_du[3], 70000 & 0xFFFF);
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

std::vector<std::string> Texts(test::FakeHostCombo& combo) {
  std::vector<std::string> texts;
  for (const HostEntry& e : combo.Entries()) texts.push_back(e.text);
  return texts;
}

// An entry that names nothing (no text before its comma) is passed over, and the entries after
// it still load; a server entry with a control character names no server either.
TEST_F(SettingsStoreTest, EntriesWithoutTextAreSkippedNotTheEndOfTheList) {
  Write(files.server_file,
        "[GameServers]\r\n0=,5\r\n1=Iron Coast (ironcoast.example),-5\r\n"
        "2=Tab\tVale (tabvale.example),1\r\n3=Del\x7f (del.example),2\r\n"
        "4=Solo (solo.example),0\r\n");
  // A host with a stray CR inside could not be saved back, so it is not taken either.
  Write(files.settings_file,
        "[Hosts]\r\n0=,x\r\n1=a.example\r\n2=,\r\n3=b.example\r\n4=c\rd\r\n5=e.example\r\n");
  Load();
  EXPECT_EQ(Texts(combo),
            (std::vector<std::string>{"Iron Coast (ironcoast.example)", "Solo (solo.example)",
                                      "a.example", "b.example", "e.example"}));
}

// Typing ",x" and pressing Ping used to save "0=", which hid every saved host after it.
TEST_F(SettingsStoreTest, NoHostIsSavedWithoutText) {
  for (const char* text : {"", ",x", "a.example", "", "b.example"}) combo.Add(text, 0);
  SaveSettings(files, combo, settings, SaveValues{});
  test::FakeHostCombo again;
  LoadSettings(files, again, settings, advanced);
  EXPECT_EQ(Texts(again), (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_EQ(GetProfileString(files.settings_file, "Hosts", "0"), ",x");
  EXPECT_EQ(GetProfileString(files.settings_file, "Hosts", "3"), "");
}

// A host text with a line break cannot be saved: it would split its line and forge keys and
// sections. It is left out, the hosts after it are saved, and the file keeps its form.
TEST_F(SettingsStoreTest, LineBreaksNeverReachTheFile) {
  combo.Add("evil\r\n[Options]\r\nTTL=1", 0);
  combo.Add("a.example", 0);
  combo.Add("b\nc", 0);
  combo.Add("d.example", 0);
  SaveValues v;
  v.current_text = "x\r\nMaxHops=2";
  ASSERT_TRUE(SaveSettings(files, combo, settings, v));
  const std::string text = Read(files.settings_file);
  EXPECT_EQ(text.find("evil"), std::string::npos);
  EXPECT_EQ(text.find("b\nc"), std::string::npos);
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    EXPECT_EQ(text[at - 1], '\r') << "a lone LF at " << at;
  test::FakeHostCombo again;
  ProbeSettings s2;
  LoadSettings(files, again, s2, advanced);
  EXPECT_EQ(Texts(again), (std::vector<std::string>{"a.example", "d.example"}));
  EXPECT_EQ(s2.Snapshot(), kDefaultProbeSettings);
  EXPECT_EQ(GetProfileString(files.settings_file, "Options", "CurrentSelection", "absent"), "");
}

// What the reader would trim or unquote comes back as it was saved, save after save; the text
// after a comma is not the host's, so the host is the text before it, blanks and all.
TEST_F(SettingsStoreTest, HostTextsSurviveRestartsUnchanged) {
  for (const char* text : {"a ,", "''x''", " lead", "trail\t", "\"q\"", "plain"})
    combo.Add(text, 0);
  SaveValues v;
  v.current_text = " lead";
  const std::vector<std::string> expected = {"a ", "''x''", " lead", "trail\t", "\"q\"", "plain"};
  for (int restart = 0; restart < 3; ++restart) {
    SCOPED_TRACE(restart);
    SaveSettings(files, combo, settings, v);
    combo.Reset();
    Load();
    EXPECT_EQ(Texts(combo), expected);
    EXPECT_EQ(combo.EditText(), " lead");
    v.current_text = combo.EditText();
  }
}

// A save is one new file put in place at once: a saving process killed at any moment leaves
// the old file or the new one, never a mix of the two nor a broken file.
TEST_F(SettingsStoreTest, ASaveKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  // Two saves that differ in every section, over a file with lines the program does not own.
  const std::string original = "; mine\r\n[Hosts]\r\n0=keep.example\r\n[Mine]\r\nx=1\r\n";
  auto save = [&](int which) {
    test::FakeHostCombo c;
    ProbeSettings s;
    for (int i = 0; i < 10; ++i) c.Add("host" + std::to_string(which) + "-" + std::to_string(i), 0);
    for (int i = 0; i < kSettingCount; ++i)
      s.Set(static_cast<SettingIndex>(i), static_cast<uint16_t>(100 * which + i));
    SaveValues v;
    v.advanced = 1;
    v.window = {static_cast<uint16_t>(300 + which), 200, 10, 20};
    v.current_text = "host" + std::to_string(which) + "-3";
    for (int c2 = 0; c2 < kResultColumns; ++c2)
      v.column_widths_du[c2] = static_cast<uint16_t>(10 * which + c2);
    return SaveSettings(files, c, s, v);
  };
  std::string contents[2];
  for (int which = 0; which < 2; ++which) {
    Write(files.settings_file, original);
    ASSERT_TRUE(save(which));
    contents[which] = Read(files.settings_file);
  }
  ASSERT_NE(contents[0], contents[1]);
  // How long one save takes here (a sync to disk dominates it), to spread the kills over it.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) save(i % 2);
  const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                               .count() /
                           4 +
                       1;

  // The child saves the two versions in turn without end and is killed after a delay that
  // walks across the length of a save, so the kills land at many points inside one. It says
  // when it starts saving, so no kill lands before that.
  constexpr int kKills = 150;
  int saw[2] = {0, 0};
  for (int kill_no = 0; kill_no < kKills; ++kill_no) {
    Write(files.settings_file, contents[0]);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      (void)!write(ready[1], "S", 1);
      for (int which = 1;; which ^= 1) save(which);
    }
    close(ready[1]);
    pollfd started{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&started, 1, 10000), 1);
    close(ready[0]);
    usleep(static_cast<useconds_t>(save_us * 3 * kill_no / kKills));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string now = Read(files.settings_file);
    ASSERT_TRUE(now == contents[0] || now == contents[1]) << "after kill " << kill_no << ":\n"
                                                          << now;
    ++saw[now == contents[1] ? 1 : 0];
  }
  RecordProperty("old_file", saw[0]);
  RecordProperty("new_file", saw[1]);
}

}  // namespace
}  // namespace zl

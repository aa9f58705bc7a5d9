#include "watch/autostart_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "record/record_test_support.h"
#include "support/scoped_env.h"

namespace zl {
namespace {

std::string ExecLine(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  return "";
}

// Exec's quoting, then the value's own escape of each backslash, so that the launcher hands the
// program exactly its own path as its first argument.
TEST(AutostartEntryTest, TheProgramsPathIsQuotedAndEscapedForTheLauncher) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/zephlink", "/usr/bin/zephlink --tray"},
      {"/home/ann/My Games/zephlink", "\"/home/ann/My Games/zephlink\" --tray"},
      {"/opt/z$HOME/zephlink", "\"/opt/z\\\\$HOME/zephlink\" --tray"},
      {"/opt/a\"b`c/zephlink", "\"/opt/a\\\\\"b\\\\`c/zephlink\" --tray"},
      {"/opt/back\\slash/zephlink", "\"/opt/back\\\\\\\\slash/zephlink\" --tray"},
      {"/opt/100%/zephlink", "/opt/100%%/zephlink --tray"},
      {"/opt/it's;here/zephlink", "\"/opt/it's;here/zephlink\" --tray"},
      {"/opt/spiel\xc3\xa4/zephlink", "/opt/spiel\xc3\xa4/zephlink --tray"},
  };
  for (const auto& c : cases) {
    const auto text = AutostartEntryText(c.path);
    ASSERT_TRUE(text) << c.path;
    EXPECT_EQ(ExecLine(*text), c.exec) << c.path;
    EXPECT_EQ(text->rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
  }
  // A line break would end the Exec line and let the path write keys of its own.
  for (const char* bad : {"/opt/a\nExec=/bin/sh\n/zephlink", "/opt/a\rb", "/opt/tab\there"})
    EXPECT_FALSE(AutostartEntryText(bad)) << bad;
}

TEST(AutostartEntryTest, MadeAndRemovedInTheConfigFoldersAutostartAsTheUsersAlone) {
  test::ScratchDir dir;
  const std::string config = dir.path() + "/config";
  const test::ScopedEnv xdg("XDG_CONFIG_HOME", config);
  const std::string entry = config + "/autostart/zephlink-watch.desktop";
  EXPECT_EQ(AutostartEntryPath(), entry);
  EXPECT_FALSE(AutostartEntryExists());
  EXPECT_TRUE(SetAutostartEntry(false, "/usr/bin/zephlink"));  // nothing there: nothing to do

  const mode_t old_umask = umask(0);  // the modes are ours, not the umask's
  const bool made = SetAutostartEntry(true, "/usr/bin/zephlink");
  umask(old_umask);
  ASSERT_TRUE(made);
  EXPECT_TRUE(AutostartEntryExists());
  struct stat st {};
  ASSERT_EQ(stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((config + "/autostart").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::ifstream in(entry);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(ExecLine(text.str()), "/usr/bin/zephlink --tray");

  // Made again for a program that moved: the one entry, its new path.
  ASSERT_TRUE(SetAutostartEntry(true, "/opt/zephlink/zephlink"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config + "/autostart"),
                          std::filesystem::directory_iterator()),
            1);
  ASSERT_TRUE(SetAutostartEntry(false, "/opt/zephlink/zephlink"));
  EXPECT_FALSE(AutostartEntryExists());
  EXPECT_TRUE(std::filesystem::is_directory(config + "/autostart"));

  // A folder the user has already keeps its mode.
  chmod((config + "/autostart").c_str(), 0755);
  ASSERT_TRUE(SetAutostartEntry(true, "/usr/bin/zephlink"));
  ASSERT_EQ(stat((config + "/autostart").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Without a home of any kind there is nowhere to put it.
  const test::ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  const test::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(AutostartEntryPath(), "");
  EXPECT_FALSE(SetAutostartEntry(true, "/usr/bin/zephlink"));
}

}  // namespace
}  // namespace zl

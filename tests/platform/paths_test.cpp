#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/scoped_env.h"

namespace zl {
namespace {

using test::ScopedEnv;

TEST(PathsTest, OnlyABinFolderCountsAsAnInstalledProgramsDirectory) {
  const struct {
    const char* directory;
    bool installed;
  } cases[] = {
      {"/usr/bin/", true},
      {"/usr/local/bin/", true},
      {"/opt/zephlink/bin/", true},
      {"/bin/", true},
      {"/work/zephlink/build/", false},
      {"/home/ann/zephlink/", false},
      {"/home/ann/cabin/", false},  // ends in "bin", but is no bin folder
      {"./", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsInstalledProgramDirectory(c.directory), c.installed) << c.directory;
}

// An installed program keeps its files in the user's configuration directory. Asking where, to
// read them, must leave the disk as it was: no directory made.
TEST(PathsTest, TheConfigurationDirectoryIsMadeOnlyForWriting) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("zl-paths-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::string xdg = (root / "xdg").string();
  const std::string home = (root / "home").string();
  const struct {
    const char* name;
    std::optional<std::string> xdg_config_home;
    DataDirectoryUse use;
    std::string directory;
    bool made;
  } cases[] = {
      {"XDG_CONFIG_HOME, to read", xdg, DataDirectoryUse::kRead, xdg + "/zephlink/", false},
      {"XDG_CONFIG_HOME, to write", xdg, DataDirectoryUse::kWrite, xdg + "/zephlink/", true},
      {"the home folder, to read", std::nullopt, DataDirectoryUse::kRead,
       home + "/.config/zephlink/", false},
      {"the home folder, to write", std::nullopt, DataDirectoryUse::kWrite,
       home + "/.config/zephlink/", true},
  };
  const ScopedEnv home_env("HOME", home);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root / "xdg");
    std::filesystem::remove_all(root / "home");
    std::filesystem::create_directories(root / "home");  // a home folder is there, its .config not
    const ScopedEnv xdg_env("XDG_CONFIG_HOME", c.xdg_config_home);
    EXPECT_EQ(DataDirectoryFor("/usr/bin/", c.use), c.directory);
    EXPECT_EQ(std::filesystem::is_directory(c.directory), c.made);
    if (!c.made) {
      // Not even the folder above it.
      EXPECT_FALSE(std::filesystem::exists(root / "xdg"));
      EXPECT_FALSE(std::filesystem::exists(root / "home" / ".config"));
    }
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace zl

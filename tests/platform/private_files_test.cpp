#include "platform/private_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/profile_file.h"
#include "support/file_facts.h"
#include "support/scoped_env.h"

namespace zl {
namespace {

using test::ScopedEnv;

// The user nobody: another user, for folders and files that are not ours (root may chown).
constexpr uid_t kOtherUser = 65534;

using test::IsLink;
using test::ModeOf;
using test::Slurp;
using test::Spit;

// The usual umask, whatever the one this runs under: files made 0644 and folders 0755 where the
// program leaves the mode to it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "zl-private-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root = name;
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  // A folder of the scratch folder, made with mode (chmod, so no umask takes from it).
  std::string Folder(const std::string& name, mode_t mode) {
    const std::string folder = root + "/" + name + "/";
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), mode);
    return folder;
  }
  std::string root;
};

TEST_F(PrivateFilesTest, NewFilesAre0600AndNewFoldersAre0700UnderTheUsualUmask) {
  const ScopedUmask mask(022);
  const std::string own = Folder("own", 0700);
  // The settings, as a save makes them, and the server list, as its download writes it whole.
  ASSERT_TRUE(WriteProfileString(own + "ZEPHLINK.INI", "Settings", "Timeout", "1000"));
  ASSERT_TRUE(ReplaceFileAtomically(own + "SERVER.CFG", "[GameServers]\r\n"));
  EXPECT_EQ(ModeOf(own + "ZEPHLINK.INI"), 0600u);
  EXPECT_EQ(ModeOf(own + "SERVER.CFG"), 0600u);
  const int fd = OpenDataFile(own + "made", O_RDWR | O_CREAT);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(ModeOf(own + "made"), 0600u);

  // A file that exists keeps its mode through a save, be it wider or narrower.
  for (const mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0400}}) {
    Spit(own + "kept.ini", "[Settings]\r\n");
    chmod((own + "kept.ini").c_str(), mode);
    ASSERT_TRUE(WriteProfileString(own + "kept.ini", "Settings", "Timeout", "5"));
    EXPECT_EQ(ModeOf(own + "kept.ini"), mode) << std::oct << mode;
  }

  // The configuration folder, and the folder above it when that is missing too; one that is
  // there keeps its mode.
  const std::string home = Folder("home", 0755);
  const ScopedEnv home_env("HOME", home.substr(0, home.size() - 1));
  const ScopedEnv xdg_env("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(DataDirectoryFor("/usr/bin/", DataDirectoryUse::kWrite), home + ".config/zephlink/");
  EXPECT_EQ(ModeOf(home + ".config"), 0700u);
  EXPECT_EQ(ModeOf(home + ".config/zephlink"), 0700u);
  EXPECT_EQ(ModeOf(home), 0755u);
}

// The program's own folder keeps its data only when it is this user's alone: in one that others
// may write, another user reads what is kept there or plants files for the program to take.
TEST_F(PrivateFilesTest, TheProgramsFolderKeepsDataOnlyWhenItIsThisUsersAlone) {
  const ScopedEnv xdg_env("XDG_CONFIG_HOME", root + "/config");
  const struct {
    const char* name;
    mode_t mode;
    bool other_owner;
    bool used_before;
    bool used;
  } cases[] = {
      {"own-0755", 0755, false, true, true},
      {"own-0700", 0700, false, true, true},
      {"group-writable", 0775, false, true, false},
      {"world-writable", 0777, false, true, false},
      {"sticky-world-writable", 01777, false, true, false},
      {"another-users", 0755, true, geteuid() == 0, false},  // root may write it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Folder(c.name, c.mode);
    if (c.other_owner) {
      if (geteuid() != 0) continue;  // only root can give a folder away
      ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    }
    EXPECT_EQ(WasProgramDirectoryForData(folder), c.used_before);
    EXPECT_EQ(IsProgramDirectoryForData(folder), c.used);
    EXPECT_EQ(DataDirectoryFor(folder, DataDirectoryUse::kRead),
              c.used ? folder : root + "/config/zephlink/");
  }
}

// In a folder that others may write, a link (or another user's file) planted where one of our
// files goes is neither read nor written through; its target stays as it was.
TEST_F(PrivateFilesTest, APlantedLinkInAFolderOthersMayWriteIsNeverFollowed) {
  const std::string shared = Folder("shared", 01777);
  const std::string elsewhere = Folder("elsewhere", 0700);
  Spit(elsewhere + "target.ini", "[Settings]\r\nTimeout=77\r\n");
  const std::string link = shared + "ZEPHLINK.INI";
  ASSERT_EQ(symlink((elsewhere + "target.ini").c_str(), link.c_str()), 0);
  const std::string dangling = shared + "SERVER.CFG";
  ASSERT_EQ(symlink((elsewhere + "made-through-the-link").c_str(), dangling.c_str()), 0);

  ProfileFile read;
  EXPECT_FALSE(ReadProfileFile(link, &read)) << "read through the link";
  EXPECT_EQ(GetProfileString(link, "Settings", "Timeout", "fallback"), "fallback");
  EXPECT_FALSE(WriteProfileString(link, "Settings", "Timeout", "1"));
  EXPECT_FALSE(ReplaceFileAtomically(link, "[Settings]\r\nTimeout=2\r\n"));
  EXPECT_FALSE(ReplaceFileAtomically(dangling, "[GameServers]\r\n"));
  errno = 0;
  EXPECT_LT(OpenDataFile(dangling, O_RDWR | O_CREAT), 0);
  EXPECT_EQ(errno, ELOOP);

  EXPECT_EQ(Slurp(elsewhere + "target.ini"), "[Settings]\r\nTimeout=77\r\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "made-through-the-link"));
  EXPECT_TRUE(IsLink(link));
  EXPECT_TRUE(IsLink(dangling));

  if (geteuid() == 0) {
    // Another user's plain file in our file's place is not ours either.
    const std::string planted = shared + "planted.ini";
    Spit(planted, "[Settings]\r\nTimeout=66\r\n");
    ASSERT_EQ(chown(planted.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(ReadProfileFile(planted, &read));
    EXPECT_FALSE(WriteProfileString(planted, "Settings", "Timeout", "1"));
    EXPECT_EQ(Slurp(planted), "[Settings]\r\nTimeout=66\r\n");
  }
  // Our own plain file there is ours.
  ASSERT_TRUE(WriteProfileString(shared + "own.ini", "Settings", "Timeout", "3"));
  EXPECT_EQ(GetProfileString(shared + "own.ini", "Settings", "Timeout"), "3");
}

// In the user's own folders a link stays usable, as dotfile managers make them: read through,
// and a save goes to the file it leads to and leaves the link in place.
TEST_F(PrivateFilesTest, ALinkInThisUsersOwnFolderIsFollowedAndStaysALink) {
  const ScopedUmask mask(022);
  const std::string own = Folder("own", 0700);
  const std::string dotfiles = Folder("dotfiles", 0755);
  Spit(dotfiles + "zephlink.ini", "[Settings]\r\nTimeout=77\r\n");
  chmod((dotfiles + "zephlink.ini").c_str(), 0644);
  const struct {
    const char* name;
    std::string target;  // as the link holds it
  } cases[] = {
      {"absolute", dotfiles + "zephlink.ini"},
      {"relative", "../dotfiles/zephlink.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = own + "ZEPHLINK-" + c.name + ".INI";
    ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
    EXPECT_EQ(GetProfileString(link, "Settings", "Timeout"), "77");
    ASSERT_TRUE(WriteProfileString(link, "Settings", "Timeout", "88"));
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(Slurp(dotfiles + "zephlink.ini"), "[Settings]\r\nTimeout=88\r\n");
    EXPECT_EQ(ModeOf(dotfiles + "zephlink.ini"), 0644u) << "the file it leads to keeps its mode";
    ASSERT_TRUE(WriteProfileString(link, "Settings", "Timeout", "77"));
  }
  // A save killed half-way leaves its temporary file beside the file the link leads to; the
  // start-up's sweep, asked with the link's name, finds it there.
  const std::string stale = dotfiles + "zephlink.ini.tmp-Ab12Cd";
  Spit(stale, "half");
  const timespec long_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), long_ago, 0), 0);
  EXPECT_EQ(RemoveStaleTemporaryFiles(own + "ZEPHLINK-absolute.INI"), 1);
  EXPECT_FALSE(std::filesystem::exists(stale));

  // A link that leads nowhere yet: the save makes the file it names, 0600.
  const std::string ahead = own + "SERVER.CFG";
  ASSERT_EQ(symlink((dotfiles + "server.cfg").c_str(), ahead.c_str()), 0);
  ASSERT_TRUE(ReplaceFileAtomically(ahead, "[GameServers]\r\n"));
  EXPECT_TRUE(IsLink(ahead));
  EXPECT_EQ(Slurp(dotfiles + "server.cfg"), "[GameServers]\r\n");
  EXPECT_EQ(ModeOf(dotfiles + "server.cfg"), 0600u);
}

}  // namespace
}  // namespace zl

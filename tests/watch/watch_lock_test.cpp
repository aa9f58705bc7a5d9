// One watch per user: the lock, the pid it names, the request to show itself, and what a holder
// that was killed leaves behind.
#include "watch/watch_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "support/scoped_env.h"

namespace zl::test {
namespace {

class WatchLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "zl-watch-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder = name + "/";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string folder;
};

TEST_F(WatchLockTest, SecondTakerLearnsWhoWatchesAndAsksItToShowItself) {
  WatchLock::Holder holder;
  auto first = WatchLock::Take(folder, false, &holder);
  ASSERT_NE(first, nullptr);
  struct stat st {};
  ASSERT_EQ(stat((folder + kWatchLockName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((folder + kWatchSocketName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  std::atomic<int> shown{0};
  first->AnswerShowRequests([&] { ++shown; });
  // Without asking: only who it is.
  EXPECT_EQ(WatchLock::Take(folder, false, &holder), nullptr);
  EXPECT_EQ(holder.pid, getpid());
  EXPECT_FALSE(holder.shown);
  EXPECT_EQ(shown.load(), 0);
  // Asking: the holder's thread ran its handler before it answered.
  EXPECT_EQ(WatchLock::Take(folder, true, &holder), nullptr);
  EXPECT_EQ(holder.pid, getpid());
  EXPECT_TRUE(holder.shown);
  EXPECT_EQ(shown.load(), 1);

  first.reset();
  EXPECT_FALSE(std::filesystem::exists(folder + kWatchSocketName));
  auto again = WatchLock::Take(folder, true, &holder);
  EXPECT_NE(again, nullptr);
}

TEST_F(WatchLockTest, HolderThatWasKilledLeavesNoLockAndItsSocketIsMadeAgain) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WatchLock::Holder holder;
    auto lock = WatchLock::Take(folder, false, &holder);
    // Dies holding it, socket and all, as a killed process would.
    _exit(lock != nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(std::filesystem::exists(folder + kWatchSocketName));

  WatchLock::Holder holder;
  auto lock = WatchLock::Take(folder, true, &holder);
  ASSERT_NE(lock, nullptr);
  std::atomic<int> shown{0};
  lock->AnswerShowRequests([&] { ++shown; });
  EXPECT_EQ(WatchLock::Take(folder, true, &holder), nullptr);
  EXPECT_TRUE(holder.shown);
  EXPECT_EQ(holder.pid, getpid());
}

TEST_F(WatchLockTest, FolderIsTheSessionsRuntimeFolderWhenItIsThisUsersOwn) {
  chmod(folder.c_str(), 0700);
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.substr(0, folder.size() - 1));
    EXPECT_EQ(WatchLockFolder(), folder + "zephlink/");
    struct stat st {};
    ASSERT_EQ(stat((folder + "zephlink").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // One that others may write is no session folder: the data folder instead.
  chmod(folder.c_str(), 0777);
  ScopedEnv home("XDG_DATA_HOME", folder + "data");
  ScopedEnv runtime("XDG_RUNTIME_DIR", folder.substr(0, folder.size() - 1));
  EXPECT_NE(WatchLockFolder().rfind(folder + "zephlink/", 0), 0u);
}

}  // namespace
}  // namespace zl::test

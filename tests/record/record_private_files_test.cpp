// The record as a private file: made 0600 with its log and index, in folders made 0700; never
// taken from a program folder that others may write; never opened through a link planted in a
// folder that others may write, while a link in the user's own folder still leads to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/private_files.h"
#include "record/record_location.h"
#include "record/record_reader.h"
#include "record/record_store.h"
#include "record/sample_sink.h"
#include "record_test_support.h"
#include "support/scoped_env.h"

namespace zl {
namespace {

using test::Sample;
using test::ScopedEnv;
using test::ScratchDir;

constexpr uid_t kOtherUser = 65534;  // nobody

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

std::string Folder(const ScratchDir& dir, const std::string& name, mode_t mode) {
  const std::string folder = dir.path() + "/" + name + "/";
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), mode);
  return folder;
}

// A record of a few samples, written and closed.
void MakeRecord(const std::string& path) {
  RecordStore store(path);
  const int64_t now = UtcNowMs();
  ASSERT_EQ(store.Open(now), RecordStatus::kRecording);
  ASSERT_EQ(store.Write({Sample(now, "mine.example", 100)}, now), RecordStatus::kRecording);
  store.Close(now);
}

TEST(RecordPrivateFilesTest, TheRecordItsLogAndItsIndexAre0600InFoldersMade0700) {
  const ScopedUmask mask(022);
  ScratchDir dir;
  const std::string home = Folder(dir, "home", 0755);
  const ScopedEnv home_env("HOME", home.substr(0, home.size() - 1));
  const ScopedEnv data_env("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv config_env("XDG_CONFIG_HOME", std::nullopt);
  const std::string folder = RecordDirectoryFor("/usr/bin/", DataDirectoryUse::kWrite);
  ASSERT_EQ(folder, home + ".local/share/zephlink/");
  for (const char* made : {".local", ".local/share", ".local/share/zephlink"})
    EXPECT_EQ(ModeOf(home + made), 0700u) << made;

  const std::string path = folder + kRecordFileName;
  const int64_t now = UtcNowMs();
  RecordStore store(path);
  ASSERT_EQ(store.Open(now), RecordStatus::kRecording);
  ASSERT_EQ(store.Write({Sample(now, "h", 100)}, now), RecordStatus::kRecording);
  // The log and its index exist while the record is open.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    ASSERT_TRUE(std::filesystem::exists(path + suffix)) << suffix;
    EXPECT_EQ(ModeOf(path + suffix), 0600u) << suffix;
  }
  store.Close(now);

  // A record that is there keeps its mode, and its log takes that mode as ever.
  const std::string old_path = Folder(dir, "old", 0700) + kRecordFileName;
  MakeRecord(old_path);
  chmod(old_path.c_str(), 0640);
  RecordStore old_store(old_path);
  ASSERT_EQ(old_store.Open(now), RecordStatus::kRecording);
  ASSERT_EQ(old_store.Write({Sample(now + 1, "h", 100)}, now + 1), RecordStatus::kRecording);
  EXPECT_EQ(ModeOf(old_path), 0640u);
  EXPECT_EQ(ModeOf(old_path + "-wal"), 0640u);
  old_store.Close(now);
}

// A program in a folder that anyone may write (1777, as /tmp) found another user's
// record.sqlite beside it and took it for its own. Now its data lives in the user's folders, and
// it says so once, while the old files have no counterpart there.
TEST(RecordPrivateFilesTest, APlantedRecordInAWorldWritableProgramFolderIsNotTaken) {
  ScratchDir dir;
  const std::string program = Folder(dir, "program", 01777);
  const std::string planted = program + kRecordFileName;
  test::WriteBytes(planted, "another user's file");
  if (geteuid() == 0) chown(planted.c_str(), kOtherUser, kOtherUser);
  const ScopedEnv data_env("XDG_DATA_HOME", dir.path() + "/data");
  const ScopedEnv config_env("XDG_CONFIG_HOME", dir.path() + "/config");
  const std::string data = dir.path() + "/data/zephlink/";
  const std::string config = dir.path() + "/config/zephlink/";

  EXPECT_EQ(RecordDirectoryFor(program, DataDirectoryUse::kRead), data);
  EXPECT_EQ(DataDirectoryFor(program, DataDirectoryUse::kRead), config);

  const std::optional<std::string> notice = FormerDataFolderNoticeFor(program);
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find(program), std::string::npos) << *notice;
  EXPECT_NE(notice->find("(record.sqlite)"), std::string::npos) << *notice;
  EXPECT_NE(notice->find(config), std::string::npos) << *notice;
  EXPECT_NE(notice->find(data), std::string::npos) << *notice;

  // Settings left there too are named with it.
  test::WriteBytes(program + "ZEPHLINK.INI", "");
  ASSERT_TRUE(FormerDataFolderNoticeFor(program));
  EXPECT_NE(FormerDataFolderNoticeFor(program)->find("(ZEPHLINK.INI, record.sqlite)"),
            std::string::npos);

  // Once each has its counterpart in the new folders, there is nothing more to say.
  RecordDirectoryFor(program, DataDirectoryUse::kWrite);
  DataDirectoryFor(program, DataDirectoryUse::kWrite);
  MakeRecord(data + kRecordFileName);
  ASSERT_TRUE(FormerDataFolderNoticeFor(program));
  test::WriteBytes(config + "ZEPHLINK.INI", "");
  EXPECT_EQ(FormerDataFolderNoticeFor(program), std::nullopt);
  EXPECT_EQ(test::ReadBytes(planted), "another user's file");

  // A folder of the user's own keeps its files, and nothing is said.
  const std::string own = Folder(dir, "own", 0755);
  MakeRecord(own + kRecordFileName);
  EXPECT_EQ(RecordDirectoryFor(own, DataDirectoryUse::kRead), own);
  EXPECT_EQ(FormerDataFolderNoticeFor(own), std::nullopt);
}

// In a data folder that others may write, what is planted in the record's place (a link, to a
// file or to where one would be made, or another user's file) is not written; a link is
// followed neither by the writer nor by the reader, and where it leads stays as it was.
TEST(RecordPrivateFilesTest, APlantedLinkInAFolderOthersMayWriteIsNeverFollowed) {
  ScratchDir dir;
  const std::string shared = Folder(dir, "shared", 01777);
  const std::string elsewhere = Folder(dir, "elsewhere", 0700);
  const std::string path = shared + kRecordFileName;
  const std::string existing = elsewhere + "existing.sqlite";
  MakeRecord(existing);
  const int64_t existing_size = test::FileSize(existing);
  const std::string missing = elsewhere + "made-through-the-link.sqlite";
  const struct {
    const char* name;
    std::string link_to;  // empty: another user's plain file
  } cases[] = {
      {"a link to a record", existing},
      {"a link to where a file would be made", missing},
      {"another user's file", ""},
  };
  const int64_t now = UtcNowMs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    if (c.link_to.empty()) {
      if (geteuid() != 0) continue;  // only root can make a file another user's
      MakeRecord(path);
      for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path + suffix);
      ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
    } else {
      ASSERT_EQ(symlink(c.link_to.c_str(), path.c_str()), 0);
    }
    RecordStore store(path);
    EXPECT_NE(store.Open(now), RecordStatus::kRecording);
    EXPECT_NE(store.Write({Sample(now, "planted.example", 100)}, now), RecordStatus::kRecording);
    store.Close(now);
    if (!c.link_to.empty()) {
      RecordReader reader;
      EXPECT_NE(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
      EXPECT_TRUE(IsLink(path));
    }
  }
  EXPECT_EQ(test::FileSize(existing), existing_size);
  EXPECT_FALSE(std::filesystem::exists(existing + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A log or an index planted beside our own record (a link, or another user's file) is not
  // taken either.
  const std::string target = elsewhere + "target";
  const struct {
    const char* suffix;
    bool link;
  } planted[] = {{"-wal", true}, {"-shm", true}, {"-wal", false}, {"-shm", false}};
  for (const auto& p : planted) {
    SCOPED_TRACE(std::string(p.suffix) + (p.link ? " as a link" : " of another user"));
    if (!p.link && geteuid() != 0) continue;
    std::filesystem::remove(path);
    MakeRecord(path);
    test::WriteBytes(target, "");
    if (p.link) {
      ASSERT_EQ(symlink(target.c_str(), (path + p.suffix).c_str()), 0);
    } else {
      test::WriteBytes(path + p.suffix, "");
      ASSERT_EQ(chown((path + p.suffix).c_str(), kOtherUser, kOtherUser), 0);
    }
    RecordStore store(path);
    RecordStatus status = store.Open(now);
    if (status == RecordStatus::kRecording) status = store.Write({Sample(now, "h", 100)}, now);
    EXPECT_NE(status, RecordStatus::kRecording);
    store.Close(now);
    EXPECT_EQ(test::FileSize(target), 0);
    EXPECT_EQ(test::FileSize(path + p.suffix), 0);
    std::filesystem::remove(path + p.suffix);
  }
}

// A record that a link in the user's own folder leads to is the record: written through the
// link, its log beside the file it leads to, and the link left in place.
TEST(RecordPrivateFilesTest, ALinkInThisUsersOwnFolderLeadsToTheRecord) {
  ScratchDir dir;
  const std::string own = Folder(dir, "own", 0700);
  const std::string elsewhere = Folder(dir, "elsewhere", 0700);
  const std::string target = elsewhere + "record.sqlite";
  MakeRecord(target);
  const std::string path = own + kRecordFileName;
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  const int64_t now = UtcNowMs();
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(now), RecordStatus::kRecording);
    ASSERT_EQ(store.Write({Sample(now + 5, "linked.example", 100)}, now + 5),
              RecordStatus::kRecording);
    store.Close(now + 5);
  }
  EXPECT_TRUE(IsLink(path));
  EXPECT_EQ(test::QueryFile(target, "SELECT count(*) FROM sample"), 2);
  RecordReader reader;
  EXPECT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
}

}  // namespace
}  // namespace zl

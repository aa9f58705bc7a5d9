#include "record/record_failure.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

namespace zl {
namespace {

struct FailureCase {
  const char* name;
  RecordFailure failure;
  RecordStatus expected;
};

RecordFailure Failure(int code, int system_errno = 0) {
  RecordFailure failure;
  failure.code = code;
  failure.system_errno = system_errno;
  return failure;
}

RecordFailure WithAccess(RecordFailure failure, bool folder_exists, bool folder_writable,
                         bool file_unwritable) {
  failure.folder_exists = folder_exists;
  failure.folder_writable = folder_writable;
  failure.file_unwritable = file_unwritable;
  return failure;
}

RecordFailure WithoutRoom(RecordFailure failure) {
  failure.room_for_batch = false;
  return failure;
}

const FailureCase kCases[] = {
    {"full", Failure(SQLITE_FULL), RecordStatus::kDiskFull},
    {"read-only file", Failure(SQLITE_READONLY), RecordStatus::kReadOnly},
    {"read-only, moved under it", Failure(SQLITE_READONLY_DBMOVED), RecordStatus::kReadOnly},
    {"no permission", Failure(SQLITE_PERM), RecordStatus::kReadOnly},
    {"refused", Failure(SQLITE_AUTH), RecordStatus::kReadOnly},
    {"busy", Failure(SQLITE_BUSY), RecordStatus::kLocked},
    {"busy, snapshot", Failure(SQLITE_BUSY_SNAPSHOT), RecordStatus::kLocked},
    {"locked", Failure(SQLITE_LOCKED), RecordStatus::kLocked},
    // An open that failed: the errno names a want of rights; else the folder and file say.
    {"open, EACCES", Failure(SQLITE_CANTOPEN, EACCES), RecordStatus::kReadOnly},
    {"open, EROFS", Failure(SQLITE_CANTOPEN, EROFS), RecordStatus::kReadOnly},
    {"open, EPERM", Failure(SQLITE_CANTOPEN_ISDIR, EPERM), RecordStatus::kReadOnly},
    {"open, all may be written", Failure(SQLITE_CANTOPEN, ENOENT), RecordStatus::kCannotOpen},
    {"open, no folder", WithAccess(Failure(SQLITE_CANTOPEN, ENOENT), false, false, false),
     RecordStatus::kCannotOpen},
    {"open, folder not writable", WithAccess(Failure(SQLITE_CANTOPEN), true, false, false),
     RecordStatus::kReadOnly},
    {"open, file not writable", WithAccess(Failure(SQLITE_CANTOPEN_FULLPATH), true, true, true),
     RecordStatus::kReadOnly},
    // No folder outweighs what would say read-only.
    {"open, no folder of its own", WithAccess(Failure(SQLITE_CANTOPEN), false, false, true),
     RecordStatus::kCannotOpen},
    // A write that failed: the errno first, then the room left.
    {"write, ENOSPC", Failure(SQLITE_IOERR_WRITE, ENOSPC), RecordStatus::kDiskFull},
    {"write, EDQUOT", Failure(SQLITE_IOERR_WRITE, EDQUOT), RecordStatus::kDiskFull},
    {"write, EFBIG", Failure(SQLITE_IOERR_FSYNC, EFBIG), RecordStatus::kDiskFull},
    {"write, EROFS", Failure(SQLITE_IOERR_WRITE, EROFS), RecordStatus::kReadOnly},
    {"write, EACCES", Failure(SQLITE_IOERR, EACCES), RecordStatus::kReadOnly},
    {"write, EIO", Failure(SQLITE_IOERR_WRITE, EIO), RecordStatus::kFailed},
    {"write, no errno, no room", WithoutRoom(Failure(SQLITE_IOERR_WRITE)), RecordStatus::kDiskFull},
    {"write, EIO, no room", WithoutRoom(Failure(SQLITE_IOERR, EIO)), RecordStatus::kDiskFull},
    // ENOSPC on an open is no room either way: the open's own rule holds.
    {"open, ENOSPC", Failure(SQLITE_CANTOPEN, ENOSPC), RecordStatus::kCannotOpen},
    {"damaged", Failure(SQLITE_CORRUPT), RecordStatus::kFailed},
    {"misuse", Failure(SQLITE_MISUSE, ENOSPC), RecordStatus::kFailed},
    {"no room but not a write", WithoutRoom(Failure(SQLITE_ERROR)), RecordStatus::kFailed},
};

TEST(RecordFailureTest, TellsWhyRecordingPauses) {
  for (const FailureCase& c : kCases)
    EXPECT_EQ(ClassifyRecordFailure(c.failure), c.expected) << c.name;
}

// What the file system is asked is exactly what the classification reads: an answer it was
// not asked for changes nothing, so a caller that asks only the question named never decides
// on a default where the answer mattered.
TEST(RecordFailureTest, AsksTheFileSystemOnlyWhatDecides) {
  for (const FailureCase& c : kCases) {
    const FailureQuestion question = FailureQuestionFor(c.failure.code, c.failure.system_errno);
    RecordFailure unasked = c.failure;
    if (question != FailureQuestion::kAccess) {
      unasked.folder_exists = !unasked.folder_exists;
      unasked.folder_writable = !unasked.folder_writable;
      unasked.file_unwritable = !unasked.file_unwritable;
    }
    if (question != FailureQuestion::kRoom) unasked.room_for_batch = !unasked.room_for_batch;
    EXPECT_EQ(ClassifyRecordFailure(unasked), ClassifyRecordFailure(c.failure)) << c.name;
  }
  EXPECT_EQ(FailureQuestionFor(SQLITE_CANTOPEN, ENOENT), FailureQuestion::kAccess);
  EXPECT_EQ(FailureQuestionFor(SQLITE_CANTOPEN, EACCES), FailureQuestion::kNone);
  EXPECT_EQ(FailureQuestionFor(SQLITE_IOERR_WRITE, 0), FailureQuestion::kRoom);
  EXPECT_EQ(FailureQuestionFor(SQLITE_IOERR_WRITE, ENOSPC), FailureQuestion::kNone);
  EXPECT_EQ(FailureQuestionFor(SQLITE_FULL, 0), FailureQuestion::kNone);
}

TEST(RecordFailureTest, DamagedIsTheFileNotTheDisk) {
  const struct {
    int code;
    bool damaged;
  } cases[] = {
      {SQLITE_CORRUPT, true},
      {SQLITE_CORRUPT_INDEX, true},
      {SQLITE_CORRUPT_SEQUENCE, true},
      {SQLITE_NOTADB, true},
      {SQLITE_IOERR_CORRUPTFS, false},  // the file system's fault, not the file's
      {SQLITE_IOERR_SHORT_READ, false},
      {SQLITE_FULL, false},
      {SQLITE_OK, false},
      {SQLITE_DONE, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDamagedCode(c.code), c.damaged) << c.code;
}

}  // namespace
}  // namespace zl

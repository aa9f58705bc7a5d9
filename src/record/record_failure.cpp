#include "record/record_failure.h"

#include <cerrno>

#include "record/sqlite_handle.h"

namespace zl {
namespace {

bool IsAccessErrno(int e) { return e == EACCES || e == EPERM || e == EROFS; }
bool IsRoomErrno(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

}  // namespace

FailureQuestion FailureQuestionFor(int code, int system_errno) {
  switch (PrimaryCode(code)) {
    case SQLITE_CANTOPEN:
      return IsAccessErrno(system_errno) ? FailureQuestion::kNone : FailureQuestion::kAccess;
    case SQLITE_IOERR:
      return IsRoomErrno(system_errno) || IsAccessErrno(system_errno) ? FailureQuestion::kNone
                                                                      : FailureQuestion::kRoom;
    default:
      return FailureQuestion::kNone;
  }
}

RecordStatus ClassifyRecordFailure(const RecordFailure& failure) {
  const int e = failure.system_errno;
  switch (PrimaryCode(failure.code)) {
    case SQLITE_FULL:
      return RecordStatus::kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return RecordStatus::kReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return RecordStatus::kLocked;
    case SQLITE_CANTOPEN:
      if (IsAccessErrno(e)) return RecordStatus::kReadOnly;
      if (!failure.folder_exists) return RecordStatus::kCannotOpen;
      if (!failure.folder_writable || failure.file_unwritable) return RecordStatus::kReadOnly;
      return RecordStatus::kCannotOpen;
    case SQLITE_IOERR:
      if (IsRoomErrno(e)) return RecordStatus::kDiskFull;
      if (IsAccessErrno(e)) return RecordStatus::kReadOnly;
      // SQLite keeps the errno of a failed write only now and then: a write that failed where
      // the disk, or the process's file-size limit, leaves no room for a batch was for want of
      // room.
      if (!failure.room_for_batch) return RecordStatus::kDiskFull;
      return RecordStatus::kFailed;
    default:
      return RecordStatus::kFailed;
  }
}

bool IsDamagedCode(int code) {
  return PrimaryCode(code) == SQLITE_CORRUPT || PrimaryCode(code) == SQLITE_NOTADB;
}

}  // namespace zl

#include "record/record_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/private_files.h"
#include "platform/profile_file.h"
#include "record/record_failure.h"
#include "record/record_schema.h"

namespace zl {
namespace {

std::string UtcStamp(int64_t now_ms) {
  const time_t seconds = static_cast<time_t>(now_ms / 1000);
  tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

WalShare WalShareOf(int64_t cap_bytes, int64_t page_bytes) {
  WalShare share;
  share.pages = std::clamp<int64_t>(cap_bytes / 16 / page_bytes, 16, 1000);
  share.checkpoint_pages = std::max<int64_t>(16, share.pages - 2 * (kBatchBytes / page_bytes));
  share.bytes = share.pages * page_bytes;
  return share;
}

RecordFile::RecordFile(std::string path, int64_t size_cap_bytes, int busy_timeout_ms)
    : path_(std::move(path)), size_cap_bytes_(size_cap_bytes), busy_timeout_ms_(busy_timeout_ms) {}

std::optional<std::string> RecordFile::TakeNotice() {
  auto notice = std::move(notice_);
  notice_.reset();
  return notice;
}

RecordStatus RecordFile::FailedOpen(int rc) {
  const RecordStatus status = StatusOf(rc);
  db_.Close();
  return status;
}

RecordStatus RecordFile::Open(int64_t now_ms) {
  db_.Close();
  // In a folder that others may write, a link or another user's file in the place of the record,
  // its log or its index is not ours: it is neither opened nor followed (SQLite also opens the
  // log and the index without following links).
  for (const char* suffix : {"", "-wal", "-shm"})
    if (!IsTrustedDataFile(path_ + suffix)) return RecordStatus::kCannotOpen;
  int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (OthersMayWrite(FolderOf(path_))) open_flags |= SQLITE_OPEN_NOFOLLOW;
  if (FileExists(path_)) {
    const int rc = db_.Open(path_, open_flags);
    if (rc != SQLITE_OK) return FailedOpen(rc);
    sqlite3_busy_timeout(db_.get(), busy_timeout_ms_);
    const char* why = nullptr;
    const char* tag = nullptr;
    switch (ClassifyRecordFile(db_, true)) {
      case RecordFileKind::kDamaged:
        why = "was damaged";
        tag = "damaged";
        break;
      case RecordFileKind::kNewer:
        why = "was written by a newer version of Zephlink";
        tag = "newer";
        break;
      case RecordFileKind::kForeign:
        why = "is not a record of Zephlink";
        tag = "other";
        break;
      case RecordFileKind::kUnreadable:
        return FailedOpen(sqlite3_extended_errcode(db_.get()));
      case RecordFileKind::kEmpty:
      case RecordFileKind::kRecord:
      case RecordFileKind::kOlder:  // upgraded below, once it is in write-ahead mode
        break;
    }
    if (why != nullptr) {
      db_.Close();
      if (!MoveAside(why, tag, now_ms)) return RecordStatus::kReadOnly;
    }
  }
  if (!db_.is_open()) {
    // Made 0600 before SQLite opens it: SQLite would make it 0644 (less the umask), and gives
    // its log and index the mode of the file they belong to.
    if (const int fd = OpenDataFile(path_, O_RDWR | O_CREAT); fd >= 0) close(fd);
    const int rc = db_.Open(path_, open_flags | SQLITE_OPEN_CREATE);
    if (rc != SQLITE_OK) return FailedOpen(rc);
    sqlite3_busy_timeout(db_.get(), busy_timeout_ms_);
  }
  // Write-ahead mode with synchronous=NORMAL: a commit is a write to the log, synced only at the
  // checkpoints, and the file stays consistent through a crash; a killed program loses nothing
  // it committed, a power cut at most its last commits. The log keeps to its share of the cap
  // (WalShareOf). Pragmas take no bound parameters: only numbers of our own are written into
  // them.
  const WalShare wal = WalShareOf(size_cap_bytes_, PageBytes());
  const std::string pragmas =
      "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=" +
      std::to_string(wal.checkpoint_pages) +
      "; PRAGMA journal_size_limit=" + std::to_string(wal.bytes) + ";";
  int rc = db_.Exec(pragmas.c_str());
  if (rc == SQLITE_OK) {
    // A file that may not be written stays in its old mode and says so without an error.
    const auto mode = db_.QueryText("PRAGMA journal_mode=WAL");
    if (!mode)
      rc = sqlite3_extended_errcode(db_.get());
    else if (*mode != "wal")
      rc = SQLITE_READONLY;
    if (rc == SQLITE_OK && !mode) rc = SQLITE_ERROR;
  }
  if (rc == SQLITE_OK) {
    const RecordFileKind kind = ClassifyRecordFile(db_, false);
    if (kind == RecordFileKind::kOlder) {
      rc = UpgradeRecordSchema(db_, db_.QueryInt("PRAGMA user_version").value_or(0));
    } else if (kind == RecordFileKind::kEmpty) {
      rc = db_.Exec("BEGIN IMMEDIATE");
      if (rc == SQLITE_OK) rc = db_.Exec(kRecordSchemaSql);
      if (rc == SQLITE_OK) {
        const std::string ids = "PRAGMA application_id=" + std::to_string(kRecordApplicationId) +
                                "; PRAGMA user_version=" + std::to_string(kRecordSchemaVersion);
        rc = db_.Exec(ids.c_str());
      }
      if (rc == SQLITE_OK) rc = db_.Exec("COMMIT");
      if (rc != SQLITE_OK) db_.Exec("ROLLBACK");
    } else if (kind != RecordFileKind::kRecord) {
      rc = sqlite3_extended_errcode(db_.get());
      if (rc == SQLITE_OK) rc = SQLITE_CANTOPEN;
    }
  }
  if (!IsSqliteSuccess(rc)) return FailedOpen(rc);
  return RecordStatus::kRecording;
}

bool RecordFile::MoveAside(const char* why, const char* tag, int64_t now_ms) {
  std::string aside = path_ + "." + tag + "-" + UtcStamp(now_ms);
  for (int n = 2; FileExists(aside) && n < 100; ++n)
    aside = path_ + "." + tag + "-" + UtcStamp(now_ms) + "-" + std::to_string(n);
  if (std::rename(path_.c_str(), aside.c_str()) != 0) return false;
  // Its log holds the last of its writes: it goes with it, under the name SQLite looks for.
  std::rename((path_ + "-wal").c_str(), (aside + "-wal").c_str());
  unlink((path_ + "-shm").c_str());
  notice_ = "The record in " + path_ + " " + why + ". It was moved to " + aside +
            ", and a new record was started.";
  return true;
}

RecordStatus RecordFile::StatusOf(int code) {
  RecordFailure failure;
  failure.code = code;
  failure.system_errno = db_.is_open() ? sqlite3_system_errno(db_.get()) : 0;
  switch (FailureQuestionFor(code, failure.system_errno)) {
    case FailureQuestion::kNone:
      break;
    case FailureQuestion::kAccess: {
      // Asked with this thread's own rights (a plain access() would ask with root's, say).
      const std::string folder = Folder(path_);
      failure.folder_exists = faccessat(AT_FDCWD, folder.c_str(), F_OK, AT_EACCESS) == 0;
      failure.folder_writable = faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
      failure.file_unwritable =
          FileExists(path_) && faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0;
      break;
    }
    case FailureQuestion::kRoom:
      failure.room_for_batch = HasRoomForABatch();
      break;
  }
  return ClassifyRecordFailure(failure);
}

bool RecordFile::HasRoomForABatch() const {
  const int64_t batch = kBatchBytes * 4;
  struct statvfs disk{};
  if (statvfs(Folder(path_).c_str(), &disk) == 0 &&
      static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize) < batch)
    return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    for (const char* suffix : {"", "-wal"}) {
      struct stat st{};
      if (stat((path_ + suffix).c_str(), &st) == 0 &&
          static_cast<int64_t>(st.st_size) + batch > static_cast<int64_t>(limit.rlim_cur))
        return false;
    }
  }
  return true;
}

int64_t RecordFile::PageBytes() { return db_.QueryInt("PRAGMA page_size").value_or(4096); }

int64_t RecordFile::UsedBytes() {
  const int64_t pages = db_.QueryInt("PRAGMA page_count").value_or(0);
  const int64_t free_pages = db_.QueryInt("PRAGMA freelist_count").value_or(0);
  return (pages - free_pages) * PageBytes();
}

int64_t RecordFile::FileBytes() {
  if (!db_.is_open()) return 0;
  return db_.QueryInt("PRAGMA page_count").value_or(0) * PageBytes();
}

}  // namespace zl

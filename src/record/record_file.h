// The record's database file as one writer holds it: opens it (or makes it, 0600), moves aside a
// damaged file, a newer version's or another program's database (renamed with the time, said
// once in a notice), sets the write-ahead log's share of the size cap, and makes or upgrades the
// tables. It also tells what a failure on the file means (record_failure.h), asking the file
// system what the code alone leaves open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "record/record_status.h"
#include "record/record_tiers.h"
#include "record/sqlite_handle.h"

namespace zl {

// What one raw sample takes on disk, on the safe side: it takes about 20 bytes in the table, but
// a batch spreads its rows over every series' last page, so its growth and the log it writes are
// sized at twice that. Sizes the cap's deletions too.
inline constexpr int64_t kRawSampleBytes = 40;
// What the largest batch of raw samples takes on disk.
inline constexpr int64_t kBatchBytes = static_cast<int64_t>(kMaxBatchEvents) * kRawSampleBytes;

// The write-ahead log's share of the size cap, one rule for the file's pragmas and for the cap's
// cut: it is checkpointed (and cut back) at a sixteenth of the cap, up to 4 MB. It holds one
// transaction past its checkpoint mark, and a batch of many series writes up to three times its
// samples' bytes (their index entries go to as many places), so the mark is two batches' bytes
// below the share.
struct WalShare {
  int64_t pages = 0;             // the log is cut back to this many pages
  int64_t checkpoint_pages = 0;  // and checkpointed when it holds this many
  int64_t bytes = 0;             // pages, in bytes
};
WalShare WalShareOf(int64_t cap_bytes, int64_t page_bytes);

class RecordFile {
 public:
  RecordFile(std::string path, int64_t size_cap_bytes, int busy_timeout_ms);

  const std::string& path() const { return path_; }
  SqliteConnection& db() { return db_; }
  bool is_open() const { return db_.is_open(); }

  // Opens the file, or makes it; a file that cannot be used is moved aside first and a new one
  // made. kRecording when it is open, with its tables of this version; else why not (closed).
  // Statements prepared on an earlier opening must be gone (see Close).
  RecordStatus Open(int64_t now_ms);
  // Statements prepared on the connection must be finalized first: a connection closed with
  // statements left stays open (and holds the file) until the last of them goes.
  void Close() { db_.Close(); }

  // Renames the (closed) file, and its log, out of the way; the notice says why ("was
  // damaged"); tag names it ("damaged"). False when it could not be renamed.
  bool MoveAside(const char* why, const char* tag, int64_t now_ms);
  std::optional<std::string> TakeNotice();

  // Why recording pauses after a failure with this SQLite code.
  RecordStatus StatusOf(int code);

  int64_t PageBytes();
  // The database's size in bytes: the pages in use (FileBytes less the free ones), and all.
  int64_t UsedBytes();
  int64_t FileBytes();  // 0 when closed

 private:
  RecordStatus FailedOpen(int rc);
  bool HasRoomForABatch() const;

  std::string path_;
  int64_t size_cap_bytes_;
  int busy_timeout_ms_;
  SqliteConnection db_;
  std::optional<std::string> notice_;
};

}  // namespace zl

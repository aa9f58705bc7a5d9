// The upkeep of the record after each batch: what is older than its tier's retention (and the
// user's) goes, once a minute; the data is kept under the size cap, oldest first; and a file
// with many free pages gives them back. Each deletion goes in steps of a transaction of its own,
// so that the write-ahead log stays within its share of the cap.
#pragma once

#include <cstdint>

#include "record/record_file.h"

namespace zl {

class RecordUpkeep {
 public:
  RecordUpkeep(int keep_days, int64_t size_cap_bytes);

  void SetKeepDays(int days);  // clamped; the next write applies it
  int keep_days() const { return keep_days_; }
  // A new file, or one opened again: the next write ages it out.
  void Restart() { last_age_out_ms_ = 0; }

  // Whether a write at now_ms ages the record out (asked before the write's batch).
  bool AgeOutDue(int64_t now_ms) const;
  // After a batch was committed. A step that fails (a full disk) leaves the file a little past
  // the retention or the cap's mark, and a later write cuts again. series_gone: series may have
  // been deleted (an id kept for one is stale).
  void AfterBatch(RecordFile& file, int64_t now_ms, bool age_out, bool* series_gone);

 private:
  int AgeOut(RecordFile& file, int64_t now_ms, bool* series_gone);
  int TrimToCap(RecordFile& file);
  int ShrinkFile(RecordFile& file, int64_t max_pages);

  int keep_days_ = 0;
  int64_t size_cap_bytes_;
  int64_t last_age_out_ms_ = 0;
};

}  // namespace zl

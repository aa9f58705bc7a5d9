// The record's database as one writer sees it: opens (or makes) it, writes batches of what was
// handed over, each in one transaction, writes the summaries of the intervals that have ended,
// and keeps the file within its retention and size cap. Single-threaded: the recorder's writer
// thread owns it, and tests and benchmarks drive it directly with times of their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "record/record_status.h"
#include "record/record_tiers.h"
#include "record/record_types.h"
#include "record/sqlite_handle.h"

namespace zl {

struct PollingMark {
  int64_t time_ms = 0;
  bool started = false;  // polling turned on; else off
};

// One thing handed over, in the order it came.
using RecordEvent = std::variant<RecordSample, PollingMark, LinkTestEntry>;

struct RecordStoreOptions {
  int keep_days = kDefaultKeepDays;
  int64_t size_cap_bytes = kDefaultSizeCapBytes;
  int busy_timeout_ms = 1000;  // how long a write waits for another program's lock
  // The run its series belong to (series.run); 0: this process's (ProcessRun). Tests that
  // stand in for two programs give each a run of its own.
  int64_t run = 0;
};

class RecordStore {
 public:
  RecordStore(std::string path, RecordStoreOptions options = {});
  ~RecordStore();  // Close
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  const std::string& path() const { return path_; }
  int64_t run() const { return run_; }

  // Opens the file, or makes it. A damaged file, a newer version's or another program's database
  // is moved aside first (renamed with the time; see TakeNotice) and a new one made. kRecording
  // when it is open; else why not (the file stays closed).
  RecordStatus Open(int64_t now_ms);
  bool is_open() const { return db_.is_open(); }

  // Writes events in one transaction, with the summaries of the intervals that have ended by
  // now_ms and the upkeep of retention and size. On a failure nothing of it is kept, and the
  // file is closed when it can no longer be trusted (Open again later). more_follows: the caller
  // writes more batches at once (what it held through a pause, samples of intervals long ended,
  // in any order): the summaries wait for the last batch, so each interval is summarized once.
  RecordStatus Write(const std::vector<RecordEvent>& events, int64_t now_ms,
                     bool more_follows = false);
  // Writes the summaries of every interval written to, ended or not, and closes the file.
  void Close(int64_t now_ms);
  // Empties the record (the file stays, and shrinks).
  RecordStatus Clear(int64_t now_ms);

  // When the first interval written to whose summary is still to be written will have ended
  // (and its late probes had their time): a write then writes its summary. nullopt for none.
  std::optional<int64_t> NextSummaryDueMs() const;

  void SetKeepDays(int days);
  int keep_days() const { return options_.keep_days; }

  // Said once: where a file that could not be used went ("The record in ... was damaged. It was
  // moved to ... and a new record was started.").
  std::optional<std::string> TakeNotice();

  // The database file's size in bytes (pages in use and free), 0 when closed.
  int64_t FileBytes();

 private:
  using IntervalKey = std::tuple<int64_t, int64_t, int64_t>;  // series, length, start
  // host, address, hop, entry, target: a series of this run.
  using SeriesIdKey = std::tuple<std::string, std::string, int, std::string, std::string>;

  RecordStatus OpenOnce(int64_t now_ms, bool* moved);
  bool MoveAside(const char* why, const char* tag, int64_t now_ms);
  bool Prepare();
  void CloseDb();
  RecordStatus StatusOf(int code);
  bool HasRoomForABatch() const;
  int WriteEvents(const std::vector<RecordEvent>& events, int64_t now_ms,
                  std::set<IntervalKey>* touched);
  std::optional<int64_t> SeriesId(const RecordSample& sample);
  int Summarize(const IntervalKey& key);
  void MarkDirty(const std::set<IntervalKey>& touched, int64_t now_ms);
  int SummarizeEnded(int64_t now_ms, bool all, std::set<IntervalKey>* done);
  int AgeOut(int64_t now_ms);
  int TrimToCap();
  int ShrinkFile(int64_t max_pages);
  int FindUnsummarized();
  int64_t UsedBytes();

  std::string path_;
  RecordStoreOptions options_;
  const int64_t run_;
  SqliteConnection db_;
  std::optional<std::string> notice_;
  // Prepared once per opening.
  SqliteStatement insert_sample_, find_series_, insert_series_, interval_samples_,
      upsert_summary_, finer_summaries_, insert_span_, extend_span_, insert_link_test_;
  std::map<SeriesIdKey, int64_t> series_ids_;
  // Intervals written to whose summaries are not yet written for what they hold now, with the
  // time each summary is due.
  std::map<IntervalKey, int64_t> dirty_;
  // Intervals of the last hour whose summaries this store wrote: a sample that comes for one
  // of them later makes it again, after a grace of its own.
  std::set<IntervalKey> summarized_;
  std::optional<int64_t> open_span_;  // the span of the polling that runs now
  bool polling_ = false;              // polling is on, as the marks tell
  int64_t last_age_out_ms_ = 0;
};

}  // namespace zl

// The record's database as one writer sees it: opens (or makes) it, writes batches of what was
// handed over, each in one transaction, writes the summaries of the intervals that have ended,
// and keeps the file within its retention and size cap. Single-threaded: the recorder's writer
// thread owns it, and tests and benchmarks drive it directly with times of their own. It puts
// together the file (record_file.h), the spans of polling (span_log.h), the summaries
// (summary_writer.h) and the upkeep (record_upkeep.h), and writes the samples and Link Test
// entries of a batch itself.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "record/record_file.h"
#include "record/record_status.h"
#include "record/record_tiers.h"
#include "record/record_types.h"
#include "record/record_upkeep.h"
#include "record/span_log.h"
#include "record/sqlite_handle.h"
#include "record/summary_writer.h"

namespace zl {

// Polling, or a route watch, turned on or off.
struct PollingMark {
  int64_t time_ms = 0;
  bool started = false;    // turned on; else off
  SpanSource source = {};  // what: polling unless it says otherwise
};

// One thing handed over, in the order it came.
using RecordEvent = std::variant<RecordSample, PollingMark, LinkTestEntry, RouteChange>;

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

  const std::string& path() const { return file_.path(); }
  int64_t run() const { return run_; }

  // Opens the file, or makes it. A damaged file, a newer version's or another program's database
  // is moved aside first (renamed with the time; see TakeNotice) and a new one made. kRecording
  // when it is open; else why not (the file stays closed).
  RecordStatus Open(int64_t now_ms);
  bool is_open() const { return file_.is_open(); }

  // Writes events in one transaction, with the summaries of the intervals that have ended by
  // now_ms and the upkeep of retention and size. On a failure nothing of it is kept, and the
  // file is closed when it can no longer be trusted (Open again later). more_follows: the caller
  // writes more batches at once (what it held through a pause, samples of intervals long ended,
  // in any order): the summaries wait for the last batch, so each interval is summarized once.
  RecordStatus Write(const std::vector<RecordEvent>& events, int64_t now_ms,
                     bool more_follows = false) {
    return WriteBatch(events, now_ms, more_follows);
  }
  // The same, of events that stay where the caller holds them.
  RecordStatus WriteBatch(std::span<const RecordEvent> events, int64_t now_ms,
                          bool more_follows = false);
  // Writes the summaries of every interval written to, ended or not, and closes the file.
  void Close(int64_t now_ms);
  // Empties the record (the file stays, and shrinks).
  RecordStatus Clear(int64_t now_ms);

  // When the first interval written to whose summary is still to be written will have ended
  // (and its late probes had their time): a write then writes its summary. nullopt for none.
  std::optional<int64_t> NextSummaryDueMs() const;

  void SetKeepDays(int days);
  int keep_days() const { return upkeep_.keep_days(); }

  // Said once: where a file that could not be used went ("The record in ... was damaged. It was
  // moved to ... and a new record was started.").
  std::optional<std::string> TakeNotice();

  // The database file's size in bytes (pages in use and free), 0 when closed.
  int64_t FileBytes();

 private:
  using IntervalKey = SummaryWriter::IntervalKey;
  // host, address, hop, entry, target, kind: a series of this run. Looked up by views of a
  // sample's own strings, so that finding a known series copies nothing.
  using SeriesIdKey =
      std::tuple<std::string, std::string, int, std::string, std::string, SeriesKind>;
  using SeriesIdView = std::tuple<std::string_view, std::string_view, int, std::string_view,
                                  std::string_view, SeriesKind>;
  struct SeriesIdHash {
    using is_transparent = void;
    size_t operator()(const SeriesIdView& key) const;
    size_t operator()(const SeriesIdKey& key) const;
  };
  struct SeriesIdEqual {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return a == b;
    }
  };
  // What the store knows of a series it wrote to since the file was opened.
  struct KnownSeries {
    int64_t id = 0;
    // The newest sample written, and how many of its millisecond came before it; none yet
    // when has_last is false (a sample then may meet rows written before).
    bool has_last = false;
    int64_t last_time_ms = 0;
    int64_t last_n = 0;
    // The intervals of each summary tier the write under way has named as touched already
    // (valid while touched_write is that write's number): a run of samples in one interval
    // names it once.
    uint64_t touched_write = 0;
    std::array<int64_t, kSummaryTiers.size()> touched_start{};
  };

  bool Prepare();
  void CloseDb();
  int WriteEvents(std::span<const RecordEvent> events, int64_t now_ms,
                  std::set<IntervalKey>* touched);
  int InsertSample(KnownSeries& series, const RecordSample& sample);
  KnownSeries* FindSeries(const RecordSample& sample);
  void ForgetSeries() { series_.clear(); }

  RecordStoreOptions options_;
  const int64_t run_;
  RecordFile file_;
  SpanLog spans_;
  SummaryWriter summaries_;
  RecordUpkeep upkeep_;
  // Prepared once per opening.
  SqliteStatement insert_sample_, next_n_, find_series_, insert_series_, insert_link_test_,
      insert_route_change_;
  // Forgotten whenever the file's series may have changed under them (a rollback, the
  // upkeep's deletions): a sample of an unknown one asks the file.
  std::unordered_map<SeriesIdKey, KnownSeries, SeriesIdHash, SeriesIdEqual> series_;
  uint64_t write_number_ = 0;  // counts the writes' attempts
};

}  // namespace zl

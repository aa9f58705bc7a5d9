// The record's third version: the route watch's series beside polling's, route changes, spans
// that say what ran where, probes of one millisecond, and the upgrade of a second version's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/local_address.h"
#include "record/record_reader.h"
#include "record/record_schema.h"
#include "record/record_store.h"
#include "record/recorder.h"
#include "record_test_support.h"

namespace zl {
namespace {

using test::Sample;
using test::ScratchDir;

constexpr int64_t kT0 = 1'700'000'100'000 - 1'700'000'100'000 % (15 * kMinuteMs);
const std::string kEntry = "Iron Coast (ironcoast.morvane.example)";
const std::string kTarget = "ironcoast.morvane.example";

RecordSample WatchProbe(int64_t t, int hop, std::string address, std::optional<uint32_t> rtt) {
  RecordSample s =
      Sample(t, address.empty() ? "hop " + std::to_string(hop) : address, rtt, hop, address);
  s.entry = kEntry;
  s.target = kTarget;
  s.kind = SeriesKind::kWatch;
  return s;
}

SpanSource Watch(std::string local_address = "192.0.2.200") {
  return SpanSource{SeriesKind::kWatch, kEntry, kTarget, "", std::move(local_address)};
}

std::vector<int64_t> Times(const RecordRange& range) {
  std::vector<int64_t> t;
  for (const RangeSample& s : range.samples) t.push_back(s.time_ms);
  return t;
}

// The watch probes the last hop, the game server, that polling probes too: the two keep series
// of their own, the Host list and the chart see polling's alone, the watch's are read by kind,
// and each kind's gaps are where it did not run.
TEST(RecordSchema3Test, TheWatchsSeriesAndSpansStandApartFromPollings) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
    RecordSample polled = Sample(kT0 + 1000, kTarget, 30000, 0, "203.0.113.5");
    polled.entry = kEntry;
    polled.target = kTarget;
    std::vector<RecordEvent> events = {
        PollingMark{kT0, true},
        polled,
        PollingMark{kT0 + 2000, false},
        PollingMark{kT0 + 5000, true, Watch()},
        WatchProbe(kT0 + 5000, 1, "198.51.100.1", 2000),
        WatchProbe(kT0 + 5000, 2, "", std::nullopt),
        WatchProbe(kT0 + 5000, 3, "203.0.113.5", 31000),
        WatchProbe(kT0 + 6000, 3, "203.0.113.5", 32000),
    };
    ASSERT_EQ(store.Write(events, kT0 + 7000), RecordStatus::kRecording);
    ASSERT_EQ(store.Write({PollingMark{kT0 + 8000, false, Watch()}}, kT0 + 8000),
              RecordStatus::kRecording);
    store.Close(kT0 + 9000);
  }
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM series WHERE kind=1"), 3);

  RecordReader reader;
  ASSERT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  const auto hosts = reader.Hosts();
  ASSERT_TRUE(hosts);
  ASSERT_EQ(hosts->size(), 1u) << "the watch's hops are no hosts of the list";
  EXPECT_EQ((*hosts)[0].host, kEntry);

  const auto polled = reader.Range(kTarget, kT0, kT0 + 10000, RangeDetail::kFinest);
  ASSERT_TRUE(polled);
  EXPECT_EQ(Times(*polled), (std::vector<int64_t>{kT0 + 1000}));
  EXPECT_EQ(polled->gaps, (std::vector<TimeSpan>{{kT0 + 2000, kT0 + 10000}}))
      << "the watch's span is no polling";

  const auto watched = reader.Range(kTarget, kT0, kT0 + 10000, RangeDetail::kFinest, std::nullopt,
                                    SeriesKind::kWatch);
  ASSERT_TRUE(watched);
  EXPECT_EQ(Times(*watched),
            (std::vector<int64_t>{kT0 + 5000, kT0 + 5000, kT0 + 5000, kT0 + 6000}));
  ASSERT_EQ(watched->series.size(), 3u);
  EXPECT_EQ(watched->series[1].key.address, "") << "a hop that never answered";
  EXPECT_EQ(watched->series[1].key.kind, SeriesKind::kWatch);
  EXPECT_EQ(watched->gaps, (std::vector<TimeSpan>{{kT0, kT0 + 5000}, {kT0 + 8000, kT0 + 10000}}));
}

// Route changes and spans go through the recorder as samples do, and come back by the target
// and the time asked for; a span says what ran, on which machine and from which address, and
// its end follows the commits while it runs.
TEST(RecordSchema3Test, RouteChangesAndSpansAreWrittenThroughTheRecorderAndReadBack) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  int64_t now = kT0;
  {
    RecorderOptions options;
    options.path = path;
    options.clock = [&] { return now; };
    Recorder recorder(options);
    SampleSink& sink = recorder;
    sink.PollingStarted(kT0);
    sink.SpanStarted(kT0 + 100, Watch());
    sink.AddRouteChange({kT0 + 200, kEntry, kTarget, 2, "198.51.100.2", "198.51.100.9"});
    sink.AddRouteChange({kT0 + 300, kEntry, kTarget, 3, "", "203.0.113.5"});
    sink.AddRouteChange({kT0 + 300, "Elsewhere", "other.example", 1, "a", "b"});
    sink.AddRouteChange({kT0 + 5000, kEntry, kTarget, 2, "198.51.100.9", "198.51.100.2"});
    now = kT0 + 4000;
    recorder.Flush();
    sink.SpanStopped(kT0 + 4500, Watch("a different address: known by kind, entry and target"));
    now = kT0 + 6000;
    recorder.Flush();
  }
  RecordReader reader;
  ASSERT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  const auto changes = reader.RouteChanges(kTarget, kT0, kT0 + 5000);
  ASSERT_TRUE(changes);
  EXPECT_EQ(*changes, (std::vector<RouteChange>{
                          {kT0 + 200, kEntry, kTarget, 2, "198.51.100.2", "198.51.100.9"},
                          {kT0 + 300, kEntry, kTarget, 3, "", "203.0.113.5"},
                      }));
  const auto spans = reader.Spans(kT0, kT0 + kHourMs);
  ASSERT_TRUE(spans);
  ASSERT_EQ(spans->size(), 2u);
  const RecordSpan& polling = (*spans)[0];
  EXPECT_EQ(polling.start_ms, kT0);
  EXPECT_GE(polling.end_ms, kT0 + 6000) << "polling runs on: its end follows the commits";
  EXPECT_EQ(polling.source, (SpanSource{SeriesKind::kPolled, "", "", LocalHostName(), ""}));
  const RecordSpan& watch = (*spans)[1];
  EXPECT_EQ(watch.start_ms, kT0 + 100);
  EXPECT_EQ(watch.end_ms, kT0 + 4500);
  EXPECT_EQ(watch.source,
            (SpanSource{SeriesKind::kWatch, kEntry, kTarget, LocalHostName(), "192.0.2.200"}));
  EXPECT_EQ(reader.Spans(kT0 + kHourMs, kT0 + 2 * kHourMs)->size(), 0u);
}

// Probes of one series in the same millisecond (the watch sends every hop's at once; a clock
// stepped back repeats a millisecond) are all kept: within one write, across writes, and after
// the file was closed and opened again, when the store no longer knows what it wrote there.
TEST(RecordSchema3Test, NoProbeOfTheSameMillisecondIsLost) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
    ASSERT_EQ(store.Write({Sample(kT0, "h", 100), Sample(kT0, "h", 200), Sample(kT0 + 1, "h", 300),
                           Sample(kT0, "h", std::nullopt)},
                          kT0 + 10),
              RecordStatus::kRecording);
    ASSERT_EQ(store.Write({Sample(kT0 + 1, "h", 400)}, kT0 + 20), RecordStatus::kRecording);
    store.Close(kT0 + 30);
  }
  {
    RecordStore again(path);
    ASSERT_EQ(again.Open(kT0 + 40), RecordStatus::kRecording);
    ASSERT_EQ(again.Write({Sample(kT0 + 1, "h", 500), Sample(kT0, "h", 600)}, kT0 + 50),
              RecordStatus::kRecording);
    again.Close(kT0 + 60);
  }
  RecordReader reader;
  ASSERT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  const auto range = reader.Range("h", kT0, kT0 + kMinuteMs, RangeDetail::kFinest);
  ASSERT_TRUE(range);
  std::vector<std::optional<uint32_t>> rtts;
  for (const RangeSample& s : range->samples) rtts.push_back(s.rtt_us);
  // Each millisecond's probes in the order they were written.
  EXPECT_EQ(rtts,
            (std::vector<std::optional<uint32_t>>{100, 200, std::nullopt, 600, 300, 400, 500}));
}

// Past the cap the oldest samples of all series go first, though no index orders the table by
// time: three series at rates a hundred times apart, one of them probing twice in some
// milliseconds, are cut so that what is kept is every probe from one time on.
TEST(RecordSchema3Test, TheCapCutsTheOldestSamplesOfAllSeries) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore store(path, RecordStoreOptions{.size_cap_bytes = kMinSizeCapBytes});
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  std::map<std::string, std::vector<int64_t>> written;
  int64_t t = kT0;
  for (int batch = 0; batch < 70; ++batch) {
    std::vector<RecordEvent> events;
    while (events.size() < kMaxBatchEvents) {
      ++t;
      auto add = [&](const std::string& host) {
        events.emplace_back(std::in_place_type<RecordSample>,
                            Sample(t, host, 30000 + static_cast<uint32_t>(t % 977)));
        written[host].push_back(t);
      };
      add("fast.example");
      if (t % 7 == 0) add("fast.example");  // twice in that millisecond
      if (t % 10 == 0) add("medium.example");
      if (t % 100 == 0) add("slow.example");
    }
    ASSERT_EQ(store.Write(events, t), RecordStatus::kRecording);
  }
  store.Close(t);
  const auto oldest = test::QueryFile(path, "SELECT min(t) FROM sample");
  ASSERT_TRUE(oldest);
  ASSERT_GT(*oldest, kT0 + 1000) << "the cap cut";
  for (const auto& [host, times] : written) {
    const std::string sql =
        "SELECT count(*) FROM sample JOIN series ON series.id=sample.series WHERE host=CAST('" +
        host + "' AS BLOB)";
    const auto kept = test::QueryFile(path, sql.c_str());
    ASSERT_TRUE(kept);
    // Samples of the oldest kept millisecond may have gone with the cut before it.
    const auto newer =
        std::count_if(times.begin(), times.end(), [&](int64_t x) { return x > *oldest; });
    EXPECT_GE(*kept, newer) << host << ": a sample newer than the oldest kept was cut";
    EXPECT_LE(*kept, newer + 2) << host;
  }
}

// A record as version 2 of Zephlink wrote it: series of two runs, two probes of one series in
// the same millisecond (its sample table had a row id), a summary and a span.
constexpr char kVersion2Record[] = R"sql(
CREATE TABLE series(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  host BLOB NOT NULL,
  address BLOB NOT NULL,
  hop INTEGER NOT NULL,
  run INTEGER NOT NULL DEFAULT 0,
  entry BLOB NOT NULL DEFAULT x'',
  target BLOB NOT NULL DEFAULT x'',
  UNIQUE(run, entry, target, host, address, hop));
CREATE TABLE sample(
  id INTEGER PRIMARY KEY,
  series INTEGER NOT NULL,
  t INTEGER NOT NULL,
  rtt_us INTEGER,
  status INTEGER NOT NULL);
CREATE INDEX sample_by_series ON sample(series, t, rtt_us, status);
CREATE TABLE summary(
  series INTEGER NOT NULL,
  length_ms INTEGER NOT NULL,
  start INTEGER NOT NULL,
  count INTEGER NOT NULL,
  lost INTEGER NOT NULL,
  min_us INTEGER, p10_us INTEGER, p25_us INTEGER, p50_us INTEGER, p75_us INTEGER,
  p90_us INTEGER, max_us INTEGER,
  PRIMARY KEY(series, length_ms, start)) WITHOUT ROWID;
CREATE TABLE span(
  id INTEGER PRIMARY KEY,
  start INTEGER NOT NULL,
  end INTEGER NOT NULL);
CREATE TABLE link_test(
  id INTEGER PRIMARY KEY,
  t INTEGER NOT NULL,
  host BLOB NOT NULL,
  address BLOB NOT NULL,
  rating INTEGER NOT NULL,
  report BLOB);
INSERT INTO series VALUES(3, CAST('gs1.servers.zlab.example' AS BLOB),
  CAST('203.0.113.5' AS BLOB), 0, 41, CAST('Iron Coast (ironcoast.morvane.example)' AS BLOB),
  CAST('ironcoast.morvane.example' AS BLOB));
INSERT INTO series VALUES(5, CAST('gs1.servers.zlab.example' AS BLOB),
  CAST('203.0.113.5' AS BLOB), 0, 42, CAST('Iron Coast (ironcoast.morvane.example)' AS BLOB),
  CAST('ironcoast.morvane.example' AS BLOB));
UPDATE sqlite_sequence SET seq=9 WHERE name='series';
INSERT INTO sample(series, t, rtt_us, status) VALUES(3, :t0 + 1000, NULL, 11010);
INSERT INTO sample(series, t, rtt_us, status) VALUES(3, :t0 + 1000, 21000, 0);
INSERT INTO sample(series, t, rtt_us, status) VALUES(5, :t0 + 1500, 3000, 0);
INSERT INTO sample(series, t, rtt_us, status) VALUES(3, :t0 + 2000, 22000, 0);
INSERT INTO summary VALUES(3, 60000, :t0 - 60000, 2, 1, 20000, 20000, 20000, 20000, 20000,
  20000, 20000);
INSERT INTO span(start, end) VALUES(:t0 - 60000, :t0 + 3000);
INSERT INTO link_test(t, host, address, rating, report)
  VALUES(:t0 + 2500, CAST('gs1.servers.zlab.example' AS BLOB), CAST('203.0.113.5' AS BLOB), 1,
  NULL);
PRAGMA application_id=1514951235;
PRAGMA user_version=2;
)sql";

void MakeVersion2Record(const std::string& path) {
  SqliteConnection db;
  ASSERT_EQ(db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
  std::string sql = kVersion2Record;
  for (size_t at; (at = sql.find(":t0")) != std::string::npos;)
    sql.replace(at, 3, std::to_string(kT0));
  ASSERT_EQ(db.Exec(sql.c_str()), SQLITE_OK) << db.ErrorMessage();
}

struct Seen {
  std::vector<std::optional<uint32_t>> rtts;
  std::vector<TimeSpan> gaps;
  size_t summaries = 0, link_tests = 0;
  int lanes = 0;
  bool operator==(const Seen&) const = default;
};

Seen ReadAll(const std::string& path) {
  RecordReader reader;
  EXPECT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  const auto range = reader.Range(kTarget, kT0 - kMinuteMs, kT0 + kMinuteMs, RangeDetail::kFinest);
  EXPECT_TRUE(range) << reader.ErrorMessage();
  Seen seen;
  if (!range) return seen;
  for (const RangeSample& s : range->samples) seen.rtts.push_back(s.rtt_us);
  seen.gaps = range->gaps;
  seen.summaries = range->summaries.size();
  seen.link_tests = range->link_tests.size();
  seen.lanes = range->lanes;
  return seen;
}

// A record of version 2 is read as it is (a reader never upgrades), and the first writer makes
// it version 3 in place: the samples move into the new table, both probes of one millisecond
// too and in their order; the series keep their ids, runs and names and the ids once used stay
// unused; the old summary keeps its figures, its jitter and bursts unknown; the span stays
// polling's. What was read before reads the same after.
TEST(RecordSchema3Test, AVersion2RecordIsReadAndThenUpgradedInPlace) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  MakeVersion2Record(path);
  const std::string before = test::ReadBytes(path);
  const Seen old = ReadAll(path);
  EXPECT_EQ(old.rtts, (std::vector<std::optional<uint32_t>>{std::nullopt, 21000, 3000, 22000}));
  EXPECT_EQ(old.summaries, 1u);
  EXPECT_EQ(old.lanes, 2);
  EXPECT_EQ(test::ReadBytes(path), before) << "a reader never upgrades";
  {
    RecordReader reader;
    ASSERT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
    EXPECT_EQ(reader.RouteChanges(kTarget, 0, kT0 + kHourMs)->size(), 0u);
    const auto spans = reader.Spans(0, kT0 + kHourMs);
    ASSERT_TRUE(spans);
    EXPECT_EQ(*spans, (std::vector<RecordSpan>{{kT0 - kMinuteMs, kT0 + 3000, SpanSource{}}}));
  }

  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(kT0 + 3000), RecordStatus::kRecording);
    EXPECT_EQ(store.TakeNotice(), std::nullopt) << "upgraded, not moved aside";
    store.Close(kT0 + 3000);
  }
  EXPECT_EQ(test::QueryFile(path, "PRAGMA user_version"), 3);
  EXPECT_EQ(test::IntegrityCheck(path), "ok");
  EXPECT_EQ(test::QueryFile(path,
                            "SELECT count(*) FROM sqlite_schema WHERE name IN ('series_v2', "
                            "'sample_v2', 'sample_by_series')"),
            0);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM sample"), 4);
  EXPECT_EQ(test::QueryFile(path, "SELECT max(n) FROM sample WHERE series=3"), 1);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM series WHERE kind=0 AND run IN (41, 42)"),
            2);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM summary WHERE jitter_pairs IS NULL"), 1);
  EXPECT_EQ(ReadAll(path), old);

  // Written on: a new series takes an id past those once used.
  RecordStore store(path);
  ASSERT_EQ(store.Open(kT0 + 4000), RecordStatus::kRecording);
  ASSERT_EQ(store.Write({WatchProbe(kT0 + 4000, 1, "198.51.100.1", 900)}, kT0 + 4000),
            RecordStatus::kRecording);
  store.Close(kT0 + 4000);
  EXPECT_EQ(test::QueryFile(path, "SELECT max(id) FROM series"), 10);
}

}  // namespace
}  // namespace zl

#include "record/record_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "record/record_reader.h"
#include "record/record_schema.h"
#include "record_test_support.h"

namespace zl {
namespace {

using test::Sample;
using test::ScratchDir;

// Some Tuesday, on a quarter hour: times in the tests count from here.
constexpr int64_t kT0 = 1'700'000'100'000 - 1'700'000'100'000 % (15 * kMinuteMs);

RecordRange ReadRange(const std::string& path, const std::string& host, int64_t from, int64_t to,
                      RangeDetail detail = RangeDetail::kFinest) {
  RecordReader reader;
  EXPECT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  auto range = reader.Range(host, from, to, detail);
  EXPECT_TRUE(range.has_value()) << reader.ErrorMessage();
  return range.value_or(RecordRange{});
}

// Writes one sample of host every step_ms over [from, to), in batches of an hour at most, each
// written at its last sample's time.
void Poll(RecordStore& store, const std::string& host, int64_t from, int64_t to, int64_t step_ms,
          uint32_t rtt_us = 20000) {
  std::vector<RecordEvent> batch;
  int64_t written_at = from;
  for (int64_t t = from; t < to; t += step_ms) {
    batch.emplace_back(std::in_place_type<RecordSample>,
                       Sample(t, host, rtt_us + static_cast<uint32_t>((t / step_ms) % 7) * 100));
    if (batch.size() == kMaxBatchEvents || t - written_at >= kHourMs) {
      ASSERT_EQ(store.Write(batch, t), RecordStatus::kRecording);
      batch.clear();
      written_at = t;
    }
  }
  ASSERT_EQ(store.Write(batch, to), RecordStatus::kRecording);
}

TEST(RecordStoreTest, WhatIsWrittenReadsBackExactlyWhateverBytesItHolds) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const std::string odd_host = std::string("h\xFF\x01,\"\r\nx", 9) + std::string(1, '\0') + "'";
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
    LinkTestEntry test{kT0 + 2500, odd_host, "198.51.100.7", 3, std::string("a|b|\0c", 6)};
    std::vector<RecordEvent> events = {
        PollingMark{kT0, true},
        Sample(kT0 + 1000, odd_host, 12345, 0, "198.51.100.7"),
        Sample(kT0 + 1000, "other.example", 999),
        Sample(kT0 + 2000, odd_host, std::nullopt, 4, "198.51.100.7"),
        test,
        LinkTestEntry{kT0 + 2600, "other.example", "192.0.2.1", 7, std::nullopt},
    };
    ASSERT_EQ(store.Write(events, kT0 + 3000), RecordStatus::kRecording);
    store.Close(kT0 + 3000);
  }
  const RecordRange range = ReadRange(path, odd_host, kT0, kT0 + kMinuteMs);
  ASSERT_EQ(range.series.size(), 2u);
  EXPECT_EQ(range.series[0].key, (SeriesKey{odd_host, "198.51.100.7", 0}));
  EXPECT_EQ(range.series[1].key, (SeriesKey{odd_host, "198.51.100.7", 4}));
  ASSERT_EQ(range.samples.size(), 2u);
  EXPECT_EQ(range.samples[0].time_ms, kT0 + 1000);
  EXPECT_EQ(range.samples[0].rtt_us, 12345u);
  EXPECT_EQ(range.samples[0].status, 0u);
  EXPECT_EQ(range.samples[1].series, 1);
  EXPECT_EQ(range.samples[1].rtt_us, std::nullopt);
  EXPECT_EQ(range.samples[1].status, 11010u);
  ASSERT_EQ(range.link_tests.size(), 1u);
  EXPECT_EQ(range.link_tests[0].host, odd_host);
  EXPECT_EQ(range.link_tests[0].rating, 3);
  EXPECT_EQ(range.link_tests[0].report, std::string("a|b|\0c", 6));
  EXPECT_TRUE(range.summaries.empty()) << "raw samples cover the range";

  // An address finds the host's rows too; the other host is a host of its own.
  EXPECT_EQ(ReadRange(path, "198.51.100.7", kT0, kT0 + kMinuteMs).samples.size(), 2u);
  RecordReader reader;
  ASSERT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  const auto hosts = reader.Hosts();
  ASSERT_TRUE(hosts);
  ASSERT_EQ(hosts->size(), 2u);
  EXPECT_EQ((*hosts)[0].host, odd_host);
  EXPECT_EQ((*hosts)[0].series.size(), 2u);
  EXPECT_EQ((*hosts)[1].host, "other.example");
  EXPECT_EQ((*hosts)[1].first_ms, kT0) << "the minute that holds its first sample";
  EXPECT_EQ((*hosts)[1].last_ms, kT0 + 1000);
}

TEST(RecordStoreTest, EachEndedIntervalIsSummarizedInBothTiers) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore store(path);
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  // Minute 0: 1..10 ms; minute 1: two lost of four; minute 2: still open when written.
  std::vector<RecordEvent> events;
  for (uint32_t i = 1; i <= 10; ++i) events.emplace_back(Sample(kT0 + i * 1000, "h", i * 1000));
  for (int i = 0; i < 4; ++i)
    events.emplace_back(
        Sample(kT0 + kMinuteMs + i * 1000, "h", i % 2 ? std::nullopt : std::optional(500u)));
  events.emplace_back(Sample(kT0 + 2 * kMinuteMs, "h", 7000));
  // Written a few seconds into minute 2: minute 1 has ended, and its late probes have had time.
  ASSERT_EQ(store.Write(events, kT0 + 2 * kMinuteMs + 5000), RecordStatus::kRecording);

  RecordRange range = ReadRange(path, "h", kT0, kT0 + kHourMs, RangeDetail::kSummaries);
  ASSERT_EQ(range.summaries.size(), 2u);
  // Jitter: nine steps of a millisecond; then two replies with a lost probe between them (no
  // pair) and one lost at the end.
  EXPECT_EQ(range.summaries[0].summary,
            (IntervalSummary{kT0, kMinuteMs, 10, 0, 1000, 1000, 3000, 5000, 8000, 9000, 10000,
                             Jitter{9000, 9, 10, 1000, 10000}, LossBursts{10, 0, 0, 0, 0}}));
  EXPECT_EQ(range.summaries[1].summary,
            (IntervalSummary{kT0 + kMinuteMs, kMinuteMs, 4, 2, 500, 500, 500, 500, 500, 500, 500,
                             Jitter{0, 0, 4, 500, std::nullopt}, LossBursts{4, 0, 1, 1, 0}}));
  // The minute under way has no summary yet: a chart gets its probe raw.
  ASSERT_EQ(range.samples.size(), 1u);
  EXPECT_EQ(range.samples[0].time_ms, kT0 + 2 * kMinuteMs);

  // A close summarizes the open intervals too: minute 2, and the quarter hour of all of them.
  store.Close(kT0 + 2 * kMinuteMs + 6000);
  range = ReadRange(path, "h", kT0, kT0 + kHourMs, RangeDetail::kSummaries);
  ASSERT_EQ(range.summaries.size(), 3u) << "the quarter hour is covered by its minutes";
  EXPECT_TRUE(range.samples.empty());
  EXPECT_EQ(range.summaries[2].summary.count, 1u);
  const auto quarter = test::QueryFile(path, "SELECT count FROM summary WHERE length_ms=900000");
  EXPECT_EQ(quarter, 15);

  // A restart within the interval makes its summary again from all of its samples.
  ASSERT_EQ(store.Open(kT0 + 2 * kMinuteMs + 7000), RecordStatus::kRecording);
  ASSERT_EQ(store.Write({Sample(kT0 + 2 * kMinuteMs + 500, "h", 9000)}, kT0 + 4 * kMinuteMs),
            RecordStatus::kRecording);
  range = ReadRange(path, "h", kT0, kT0 + kHourMs, RangeDetail::kSummaries);
  ASSERT_EQ(range.summaries.size(), 3u);
  EXPECT_EQ(range.summaries[2].summary.count, 2u);
  EXPECT_EQ(range.summaries[2].summary.max_us, 9000u);
}

// Samples of intervals long ended, in no order, written in many batches at once (what a paused
// recorder held): each interval is summarized once, with the last batch, from all of its
// samples; samples later still make their interval's summary once more, once for all of them.
TEST(RecordStoreTest, ABacklogInManyBatchesIsSummarizedOncePerInterval) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore store(path);
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  test::CountSummaryWrites(path);
  const std::vector<std::string> hosts = {"a.example", "b.example"};
  constexpr int kMinutes = 10, kPerMinute = 30;
  std::map<std::pair<std::string, int>, std::vector<std::optional<uint32_t>>> probes;
  std::vector<RecordEvent> held = test::LateProbes(kT0, hosts, kMinutes, kPerMinute, &probes);
  const int64_t resumed = kT0 + 20 * kMinuteMs;  // every interval, the quarter too, has ended
  for (size_t begin = 0; begin < held.size(); begin += 50) {
    const size_t end = std::min(held.size(), begin + 50);
    const std::vector<RecordEvent> batch(held.begin() + begin, held.begin() + end);
    if (end < held.size()) {
      ASSERT_EQ(store.Write(batch, resumed, true), RecordStatus::kRecording);
      ASSERT_EQ(test::QueryFile(path, "SELECT count(*) FROM summary_writes"), 0);
    } else {
      ASSERT_EQ(store.Write(batch, resumed), RecordStatus::kRecording);
    }
  }
  test::ExpectEachSummarizedOnceFromAll(path, kT0, hosts, kMinutes, probes);

  // Two more of minute 3, in writes a second apart (late replies of a slow path): its minute and
  // quarter wait the grace from the first, and are made once more, with both.
  const int64_t later = resumed + kMinuteMs;
  ASSERT_EQ(store.Write({Sample(kT0 + 3 * kMinuteMs + 1, "a.example", 99000)}, later),
            RecordStatus::kRecording);
  ASSERT_EQ(store.Write({Sample(kT0 + 3 * kMinuteMs + 2, "a.example", std::nullopt)}, later + 1000),
            RecordStatus::kRecording);
  const int64_t written = static_cast<int64_t>(hosts.size()) * (kMinutes + 1);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM summary_writes"), written);
  EXPECT_EQ(store.NextSummaryDueMs(), later + 2000);
  ASSERT_EQ(store.Write({}, later + 2000), RecordStatus::kRecording);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM summary_writes"), written + 2);
  EXPECT_EQ(store.NextSummaryDueMs(), std::nullopt);
  // In time order: the two late ones came 1 and 2 ms after the minute's first probe.
  auto minute3 = probes[{"a.example", 3}];
  minute3.insert(minute3.begin() + 1, {99000, std::nullopt});
  EXPECT_EQ(test::StoredSummary(path, "a.example", kMinuteMs, kT0 + 3 * kMinuteMs),
            SummarizeInterval(kT0 + 3 * kMinuteMs, kMinuteMs, minute3));
  const auto quarter = test::StoredSummary(path, "a.example", 15 * kMinuteMs, kT0);
  ASSERT_TRUE(quarter);
  EXPECT_EQ(quarter->count, kMinutes * kPerMinute + 2u);
  EXPECT_EQ(quarter->max_us, 99000u);
  store.Close(resumed + kMinuteMs);
}

// Nine days of one host, a sample a minute: raw samples for the last 48 hours, 1-minute
// summaries for the week before them, 15-minute ones beyond, meeting without overlap or hole.
TEST(RecordStoreTest, ARangeReadsRawSamplesWhereKeptAndCoarserSummariesBeyond) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore store(path);
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  const int64_t end = kT0 + 9 * kDayMs;
  Poll(store, "h", kT0, end, kMinuteMs);
  store.Close(end);

  const RecordRange range = ReadRange(path, "h", kT0, end);
  ASSERT_EQ(range.series.size(), 1u);
  const int64_t raw_from = range.series[0].raw_from_ms;
  EXPECT_EQ(raw_from, end - kRawKeepMs);
  ASSERT_FALSE(range.samples.empty());
  EXPECT_EQ(range.samples.front().time_ms, raw_from);
  EXPECT_EQ(range.samples.size(), static_cast<size_t>(kRawKeepMs / kMinuteMs));

  int64_t covered_to = kT0;
  int64_t minutes_from = 0;
  for (const RangeSummary& s : range.summaries) {
    EXPECT_EQ(s.summary.start_ms, covered_to) << "no hole, no overlap";
    if (s.summary.length_ms == kMinuteMs && minutes_from == 0) minutes_from = s.summary.start_ms;
    if (minutes_from != 0) {
      EXPECT_EQ(s.summary.length_ms, kMinuteMs);
    }
    EXPECT_EQ(s.summary.count, static_cast<uint32_t>(s.summary.length_ms / kMinuteMs));
    covered_to = s.summary.start_ms + s.summary.length_ms;
  }
  EXPECT_EQ(covered_to, raw_from);
  EXPECT_EQ(minutes_from, end - 7 * kDayMs) << "1-minute summaries for a week";

  // A chart of the same range reads summaries alone, to the last ended minute.
  const RecordRange chart = ReadRange(path, "h", kT0, end, RangeDetail::kSummaries);
  EXPECT_TRUE(chart.samples.empty());
  EXPECT_EQ(chart.summaries.back().summary.start_ms, end - kMinuteMs);
}

// A range that starts just before a minute ends, where the next probe falls in the next minute,
// is still raw from its start: the minute's summary holds probes from before the range and would
// make the whole chart coarse.
TEST(RecordStoreTest, ARangeStartingBetweenTwoProbesReadsNoSummaryWhereRawSamplesAreKept) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore store(path);
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  const int64_t end = kT0 + 10 * kMinuteMs;
  Poll(store, "h", kT0, end, 5000);
  store.Close(end);

  for (const int64_t from : {kT0 + 5 * kMinuteMs - 2000, kT0 + 5 * kMinuteMs, kT0 + 3000}) {
    const RecordRange range = ReadRange(path, "h", from, end);
    EXPECT_TRUE(range.summaries.empty()) << (from - kT0);
    ASSERT_FALSE(range.samples.empty());
    EXPECT_GE(range.samples.front().time_ms, from);
    EXPECT_LT(range.samples.front().time_ms, from + 5000);
    ASSERT_EQ(range.series.size(), 1u);
    EXPECT_EQ(range.series[0].raw_from_ms, from);
  }
}

TEST(RecordStoreTest, NothingOutlivesTheRetention) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore store(path, RecordStoreOptions{.keep_days = 1});
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  const int64_t end = kT0 + 3 * kDayMs;
  ASSERT_EQ(store.Write({PollingMark{kT0, true},
                         LinkTestEntry{kT0 + 1000, "h", "192.0.2.1", 1, std::nullopt}},
                        kT0),
            RecordStatus::kRecording);
  Poll(store, "h", kT0, end, kMinuteMs);
  store.Close(end);

  const int64_t oldest = end - kDayMs;
  EXPECT_EQ(test::QueryFile(path, "SELECT min(t) FROM sample"), oldest);
  EXPECT_GE(test::QueryFile(path, "SELECT min(start) FROM summary"), oldest - 15 * kMinuteMs);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM link_test"), 0);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM span"), 1) << "the span runs on";

  // A shorter retention set later applies with the next write.
  RecordStore again(path, RecordStoreOptions{.keep_days = 1});
  ASSERT_EQ(again.Open(end), RecordStatus::kRecording);
  ASSERT_EQ(again.Write({}, end + kDayMs + kHourMs), RecordStatus::kRecording);
  again.Close(end + kDayMs + kHourMs);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM sample"), 0);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM series"), 0);
}

// A host polled as fast as it answers: the file stays under a small cap, the oldest raw
// samples give way, and the summaries of their minutes remain; a quarter hour whose first
// samples went before it ended is counted whole, from its minutes.
TEST(RecordStoreTest, TheFileStaysUnderTheCapWhateverTheRate) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  constexpr int64_t kCap = kMinSizeCapBytes;
  RecordStore store(path, RecordStoreOptions{.size_cap_bytes = kCap});
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  int64_t t = kT0;
  for (int batch = 0; batch < 60; ++batch) {
    std::vector<RecordEvent> events;
    for (size_t i = 0; i < kMaxBatchEvents; ++i, t += 2)
      events.push_back(Sample(t, "localhost", 30 + i % 50));
    ASSERT_EQ(store.Write(events, t), RecordStatus::kRecording);
    ASSERT_LE(test::FileSize(path) + test::FileSize(path + "-wal"), kCap) << "batch " << batch;
  }
  const int64_t total = (t - kT0) / 2;
  const auto kept = test::QueryFile(path, "SELECT count(*) FROM sample");
  ASSERT_TRUE(kept);
  EXPECT_LT(*kept, total);
  EXPECT_EQ(test::QueryFile(path, "SELECT max(t) FROM sample"), t - 2) << "the newest are kept";
  EXPECT_EQ(test::QueryFile(path, "SELECT min(start) FROM summary WHERE length_ms=60000"), kT0);
  const int64_t per_quarter = 15 * kMinuteMs / 2;
  EXPECT_EQ(
      test::QueryFile(path, "SELECT count FROM summary WHERE length_ms=900000 ORDER BY start"),
      per_quarter);
  EXPECT_EQ(test::QueryFile(path, "SELECT min(count) FROM summary WHERE length_ms=60000"),
            kMinuteMs / 2);
  store.Close(t);
  EXPECT_EQ(test::IntegrityCheck(path), "ok");
}

// The cap keeps a share of itself for the write-ahead log: the log is checkpointed at a
// sixteenth of the cap (512 kB here), and may hold one transaction past that, about two batches'
// bytes. Thirty hops polled fast past the cap, which cuts the oldest samples again and again:
// the log stays within that share while it is cut (a cut made in one transaction took the log
// to 1.5 MB), and while a shorter retention drops it all, watched after every write and by a
// thread meanwhile.
TEST(RecordStoreTest, TheLogStaysWithinItsShareOfTheCapWhileTheCapCuts) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  constexpr int64_t kCap = kMinSizeCapBytes;
  constexpr int64_t kLogShare = kCap / 16 + 2 * static_cast<int64_t>(kMaxBatchEvents) * 40;
  RecordStore store(path, RecordStoreOptions{.size_cap_bytes = kCap});
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  std::atomic<bool> writing{true};
  std::atomic<int64_t> largest_seen{0};
  std::thread watch([&] {
    while (writing.load()) {
      const int64_t now = test::FileSize(path + "-wal");
      if (now > largest_seen.load()) largest_seen = now;
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // the watcher's pace
    }
  });
  int64_t t = kT0;
  int64_t largest_after = 0;
  for (int batch = 0; batch < 60; ++batch) {
    std::vector<RecordEvent> events;
    for (size_t i = 0; i < kMaxBatchEvents; ++i, t += 2)
      events.push_back(Sample(t, "route.example", 30 + i % 50, static_cast<int>(i % 30) + 1,
                              "198.51.100." + std::to_string(i % 30 + 1)));
    ASSERT_EQ(store.Write(events, t), RecordStatus::kRecording);
    largest_after = std::max(largest_after, test::FileSize(path + "-wal"));
    ASSERT_LE(test::FileSize(path) + test::FileSize(path + "-wal"), kCap) << "batch " << batch;
  }
  const auto kept = test::QueryFile(path, "SELECT count(*) FROM sample");
  ASSERT_TRUE(kept);
  EXPECT_LT(*kept, (t - kT0) / 2) << "the cap cut";
  EXPECT_LE(largest_after, kLogShare);
  // A retention made shorter drops all of it, as the cap's cut does: in steps.
  store.SetKeepDays(1);
  t += 3 * kDayMs;
  ASSERT_EQ(store.Write({}, t), RecordStatus::kRecording);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM sample"), 0);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM summary"), 0);
  EXPECT_LE(test::FileSize(path + "-wal"), kLogShare) << "after the retention";
  writing = false;
  watch.join();
  EXPECT_LE(largest_seen.load(), kLogShare);
  store.Close(t);
  EXPECT_EQ(test::IntegrityCheck(path), "ok");
}

TEST(RecordStoreTest, GapsAreWherePollingWasOffOrTheProgramEnded) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore store(path);
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  const int64_t s = 1000;  // a second
  ASSERT_EQ(store.Write({PollingMark{kT0 + 10 * s, true}, Sample(kT0 + 11 * s, "h", 100),
                         PollingMark{kT0 + 20 * s, false}},
                        kT0 + 21 * s),
            RecordStatus::kRecording);
  // On again; each write moves the span's end on, to the last write's time.
  ASSERT_EQ(
      store.Write({PollingMark{kT0 + 30 * s, true}, Sample(kT0 + 31 * s, "h", 100)}, kT0 + 32 * s),
      RecordStatus::kRecording);
  ASSERT_EQ(store.Write({Sample(kT0 + 39 * s, "h", 100)}, kT0 + 40 * s), RecordStatus::kRecording);
  // ... and then the program is killed: no stop, no close. Its span ends at its last write.
  const RecordRange range = ReadRange(path, "h", kT0, kT0 + 60 * s);
  EXPECT_EQ(range.gaps,
            (std::vector<TimeSpan>{
                {kT0, kT0 + 10 * s}, {kT0 + 20 * s, kT0 + 30 * s}, {kT0 + 40 * s, kT0 + 60 * s}}));
  // A range inside a span has no gap.
  EXPECT_TRUE(ReadRange(path, "h", kT0 + 31 * s, kT0 + 39 * s).gaps.empty());
}

// Two programs recording at once: both write, each waits its turn for the other's short
// transactions, and each minute's summary counts the probes of both.
// Two programs recording the same host at the same time (a window's polling beside another's):
// the file stays whole, and each writes series of its own, never into the other's, which the
// reader tells apart by their lanes.
TEST(RecordStoreTest, TwoWritersShareTheRecord) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore first(path, RecordStoreOptions{.run = 11});
  RecordStore second(path, RecordStoreOptions{.run = 22});
  ASSERT_EQ(first.Open(kT0), RecordStatus::kRecording);
  ASSERT_EQ(second.Open(kT0), RecordStatus::kRecording);
  for (int i = 0; i < 10; ++i) {
    const int64_t t = kT0 + i * 1000;
    ASSERT_EQ(first.Write({Sample(t, "h", 1000)}, t), RecordStatus::kRecording);
    ASSERT_EQ(second.Write({Sample(t + 500, "h", 3000)}, t + 500), RecordStatus::kRecording);
  }
  ASSERT_EQ(first.Write({}, kT0 + kMinuteMs + 5000), RecordStatus::kRecording);
  second.Close(kT0 + kMinuteMs + 5000);
  first.Close(kT0 + kMinuteMs + 5000);
  EXPECT_EQ(test::IntegrityCheck(path), "ok");
  const RecordRange range = ReadRange(path, "h", kT0, kT0 + kHourMs, RangeDetail::kSummaries);
  EXPECT_EQ(range.lanes, 2);
  ASSERT_EQ(range.series.size(), 2u);
  EXPECT_EQ(range.series[0].lane, 0);
  EXPECT_EQ(range.series[1].lane, 1);
  ASSERT_EQ(range.summaries.size(), 2u);
  for (const RangeSummary& s : range.summaries) {
    const uint32_t rtt = s.series == 0 ? 1000u : 3000u;
    EXPECT_EQ(s.summary.count, 10u) << s.series;
    EXPECT_EQ(s.summary.min_us, rtt) << s.series;
    EXPECT_EQ(s.summary.max_us, rtt) << s.series;
  }
  // One lane asked for: that writer's probes alone; the count of lanes is the host's.
  RecordReader reader;
  ASSERT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  for (int lane : {0, 1}) {
    const auto one = reader.Range("h", kT0, kT0 + kMinuteMs, RangeDetail::kFinest, lane);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->lanes, 2);
    ASSERT_EQ(one->series.size(), 1u);
    ASSERT_EQ(one->samples.size(), 10u);
    for (const RangeSample& s : one->samples) EXPECT_EQ(s.rtt_us, lane == 0 ? 1000u : 3000u);
  }
  const auto hosts = reader.Hosts();
  ASSERT_TRUE(hosts);
  ASSERT_EQ(hosts->size(), 1u);
  EXPECT_EQ((*hosts)[0].lanes, 2);
  EXPECT_EQ((*hosts)[0].series.size(), 1u) << "one row, recorded twice";
}

// The same with two processes, each with the run it has of itself: a child made by fork()
// writes beside its parent.
TEST(RecordStoreTest, TwoProcessesWriteSeriesOfTheirOwn) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  {
    RecordStore made(path);
    ASSERT_EQ(made.Open(kT0), RecordStatus::kRecording);
  }
  auto write = [&](uint32_t rtt) {
    // Each waits for the other's lock as long as it takes: what is tested is whose series.
    RecordStore store(path, RecordStoreOptions{.busy_timeout_ms = 60'000});
    if (store.Open(kT0) != RecordStatus::kRecording) return false;
    for (int i = 0; i < 10; ++i)
      if (store.Write({Sample(kT0 + i * 1000 + rtt / 1000, "h", rtt)}, kT0 + i * 1000) !=
          RecordStatus::kRecording)
        return false;
    store.Close(kT0 + kMinuteMs);
    return true;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(write(3000) ? 0 : 1);
  const bool parent_wrote = write(1000);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(parent_wrote);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const RecordRange range = ReadRange(path, "h", kT0, kT0 + kMinuteMs);
  ASSERT_EQ(range.series.size(), 2u);
  EXPECT_EQ(range.lanes, 2);
  // Each series holds one process's probes alone.
  std::set<uint32_t> rtts[2];
  for (const RangeSample& s : range.samples) rtts[s.series].insert(s.rtt_us.value_or(0));
  EXPECT_EQ(rtts[0].size(), 1u);
  EXPECT_EQ(rtts[1].size(), 1u);
  EXPECT_NE(rtts[0], rtts[1]);
  EXPECT_EQ(range.samples.size(), 20u);
}

// Writers one after another (the program closed and started again) share a lane: a host's
// chart stays one line across restarts.
TEST(RecordStoreTest, WritersOneAfterAnotherShareALane) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  for (int run = 0; run < 3; ++run) {
    RecordStore store(path, RecordStoreOptions{.run = 100 + run});
    const int64_t t = kT0 + run * kMinuteMs;
    ASSERT_EQ(store.Open(t), RecordStatus::kRecording);
    ASSERT_EQ(store.Write({Sample(t, "h", 1000), Sample(t + 1000, "h", 1000)}, t + 1000),
              RecordStatus::kRecording);
    store.Close(t + 1000);
  }
  const RecordRange range = ReadRange(path, "h", kT0, kT0 + kHourMs);
  EXPECT_EQ(range.lanes, 1);
  ASSERT_EQ(range.series.size(), 3u) << "a series per run";
  for (const RangeSeries& s : range.series) EXPECT_EQ(s.lane, 0);
  EXPECT_EQ(range.samples.size(), 6u);
}

// Another program holding the record's write lock past the wait: the write says the record is
// locked and keeps nothing; once the lock goes, writing goes on.
TEST(RecordStoreTest, ALockedRecordPausesWritingUntilTheLockGoes) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  RecordStore store(path, RecordStoreOptions{.busy_timeout_ms = 0});
  ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
  SqliteConnection other;
  ASSERT_EQ(other.Open(path, SQLITE_OPEN_READWRITE), SQLITE_OK);
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  EXPECT_EQ(store.Write({Sample(kT0, "h", 100)}, kT0), RecordStatus::kLocked);
  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
  EXPECT_EQ(store.Write({Sample(kT0 + 1000, "h", 200)}, kT0 + 1000), RecordStatus::kRecording);
  store.Close(kT0 + 1000);
  const RecordRange range = ReadRange(path, "h", kT0, kT0 + kMinuteMs);
  ASSERT_EQ(range.samples.size(), 1u);
  EXPECT_EQ(range.samples[0].rtt_us, 200u);
}

// A file that cannot be the record is moved aside with the time in its name, the user is told
// once where it went, and a new record starts.
TEST(RecordStoreTest, AnUnusableFileIsMovedAsideAndANewRecordStarted) {
  struct Case {
    const char* name;
    const char* aside_tag;
    std::function<void(const std::string&)> make;
  };
  auto valid_record = [](const std::string& path) {
    RecordStore store(path);
    ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    for (int i = 0; i < 20000; ++i)
      events.push_back(Sample(kT0 + i, "h" + std::to_string(i % 9), i));
    ASSERT_EQ(store.Write(events, kT0 + 20000), RecordStatus::kRecording);
  };
  const Case cases[] = {
      {"garbage", "damaged",
       [](const std::string& path) { test::WriteBytes(path, std::string(8192, '\x5A')); }},
      {"a record with a page overwritten", "damaged",
       [&](const std::string& path) {
         valid_record(path);
         std::string bytes = test::ReadBytes(path);
         ASSERT_GT(bytes.size(), 40000u);
         for (size_t i = 3 * 4096; i < 5 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
         test::WriteBytes(path, bytes);
       }},
      {"a newer version's record", "newer",
       [&](const std::string& path) {
         valid_record(path);
         SqliteConnection db;
         ASSERT_EQ(db.Open(path, SQLITE_OPEN_READWRITE), SQLITE_OK);
         const std::string newer =
             "PRAGMA user_version=" + std::to_string(kRecordSchemaVersion + 1);
         ASSERT_EQ(db.Exec(newer.c_str()), SQLITE_OK);
       }},
      {"another program's database", "other",
       [](const std::string& path) {
         SqliteConnection db;
         ASSERT_EQ(db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
         ASSERT_EQ(db.Exec("CREATE TABLE notes(x); INSERT INTO notes VALUES('mine')"), SQLITE_OK);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("record.sqlite");
    c.make(path);
    const std::string before = test::ReadBytes(path);

    RecordStore store(path);
    ASSERT_EQ(store.Open(kT0 + kDayMs), RecordStatus::kRecording);
    const auto notice = store.TakeNotice();
    ASSERT_TRUE(notice);
    const std::string aside = path + "." + c.aside_tag + "-20231115T221500Z";
    EXPECT_NE(notice->find(aside), std::string::npos) << *notice;
    EXPECT_EQ(test::ReadBytes(aside), before) << "moved, not changed";
    EXPECT_EQ(store.TakeNotice(), std::nullopt) << "told once";

    ASSERT_EQ(store.Write({Sample(kT0 + kDayMs, "h", 100)}, kT0 + kDayMs),
              RecordStatus::kRecording);
    store.Close(kT0 + kDayMs);
    EXPECT_EQ(test::IntegrityCheck(path), "ok");
    EXPECT_EQ(ReadRange(path, "h", kT0, kT0 + 2 * kDayMs).samples.size(), 1u);
  }
}

// A record as version 1 of Zephlink wrote it: series keyed by the row's name, address and hop
// alone; ids up to 7 made (5 to 7 aged out since), so the counter stands at 7.
constexpr char kVersion1Record[] = R"sql(
CREATE TABLE series(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  host BLOB NOT NULL,
  address BLOB NOT NULL,
  hop INTEGER NOT NULL,
  UNIQUE(host, address, hop));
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
INSERT INTO series VALUES(2, CAST('gs1.servers.zlab.example' AS BLOB), CAST('203.0.113.5' AS BLOB), 0);
INSERT INTO series VALUES(4, CAST('gw.zlab.example' AS BLOB), CAST('198.51.100.1' AS BLOB), 1);
UPDATE sqlite_sequence SET seq=7 WHERE name='series';
INSERT INTO sample(series, t, rtt_us, status) VALUES(2, :t0 + 1000, 21000, 0);
INSERT INTO sample(series, t, rtt_us, status) VALUES(2, :t0 + 2000, NULL, 11010);
INSERT INTO sample(series, t, rtt_us, status) VALUES(4, :t0 + 1500, 3000, 0);
INSERT INTO span(start, end) VALUES(:t0, :t0 + 3000);
PRAGMA application_id=1514951235;
PRAGMA user_version=1;
)sql";

void MakeVersion1Record(const std::string& path) {
  SqliteConnection db;
  ASSERT_EQ(db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
  std::string sql = kVersion1Record;
  for (size_t at; (at = sql.find(":t0")) != std::string::npos;)
    sql.replace(at, 3, std::to_string(kT0));
  ASSERT_EQ(db.Exec(sql.c_str()), SQLITE_OK) << db.ErrorMessage();
}

// A record of version 1 is read as it is, and the first writer upgrades it in place: nothing
// of it is moved aside or lost, its series keep their ids (and the ids once used stay unused),
// and what is written next carries the names the player chose.
TEST(RecordStoreTest, AVersion1RecordIsReadAndThenUpgradedInPlace) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  MakeVersion1Record(path);
  ASSERT_EQ(test::QueryFile(path, "PRAGMA user_version"), 1);
  const std::string before = test::ReadBytes(path);
  {
    const RecordRange old = ReadRange(path, "GS1.Servers.ZLAB.example", kT0, kT0 + kMinuteMs);
    ASSERT_EQ(old.series.size(), 1u);
    EXPECT_EQ(old.series[0].key, (SeriesKey{"gs1.servers.zlab.example", "203.0.113.5", 0}));
    EXPECT_EQ(old.samples.size(), 2u);
    EXPECT_EQ(test::ReadBytes(path), before) << "a reader never upgrades";
  }

  RecordStore store(path);
  ASSERT_EQ(store.Open(kT0 + kMinuteMs), RecordStatus::kRecording);
  EXPECT_EQ(store.TakeNotice(), std::nullopt) << "upgraded, not moved aside";
  RecordSample chosen =
      Sample(kT0 + kMinuteMs, "gs1.servers.zlab.example", 22000, 0, "203.0.113.5");
  chosen.entry = "Iron Coast (ironcoast.morvane.example)";
  chosen.target = "ironcoast.morvane.example";
  ASSERT_EQ(store.Write({chosen}, kT0 + kMinuteMs), RecordStatus::kRecording);
  store.Close(kT0 + kMinuteMs);

  EXPECT_EQ(test::QueryFile(path, "PRAGMA user_version"), kRecordSchemaVersion);
  EXPECT_EQ(test::IntegrityCheck(path), "ok");
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM sqlite_schema WHERE name='series_v1'"), 0);
  EXPECT_EQ(test::QueryFile(path, "SELECT count(*) FROM sample WHERE series IN (2, 4)"), 3);
  EXPECT_EQ(test::QueryFile(path, "SELECT max(id) FROM series"), 8) << "7 and below were used";
  // The old rows by their names and addresses; the new one by the entry and the host as well.
  EXPECT_EQ(ReadRange(path, "203.0.113.5", kT0, kT0 + kHourMs).samples.size(), 3u);
  EXPECT_EQ(ReadRange(path, "gw.zlab.example", kT0, kT0 + kHourMs).samples.size(), 1u);
  const RecordRange chosen_range = ReadRange(path, "IRONCOAST.morvane.example", kT0, kT0 + kHourMs);
  ASSERT_EQ(chosen_range.samples.size(), 1u);
  EXPECT_EQ(chosen_range.series[0].key.entry, "Iron Coast (ironcoast.morvane.example)");
  EXPECT_EQ(chosen_range.lanes, 1) << "the old run ended before the new one began";
}

// What the player chose, what they typed and what the list showed all find a host, in any
// letter case: a server picked from the drop-down and pinged, then traced (its last hop is the
// server), and a host typed as an address.
TEST(RecordStoreTest, AHostIsFoundByAnyOfItsNamesInAnyCase) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const std::string kEntry = "Iron Coast (ironcoast.morvane.example)";
  auto sample = [&](int64_t t, std::string host, std::string address, int hop, std::string entry,
                    std::string target) {
    RecordSample s = Sample(t, std::move(host), 20000, hop, std::move(address));
    s.entry = std::move(entry);
    s.target = std::move(target);
    return s;
  };
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(kT0), RecordStatus::kRecording);
    const std::vector<RecordEvent> events = {
        sample(kT0 + 1000, "gs1.servers.zlab.example", "203.0.113.5", 0, kEntry,
               "ironcoast.morvane.example"),
        sample(kT0 + 2000, "gw.zlab.example", "198.51.100.1", 1, kEntry,
               "ironcoast.morvane.example"),
        sample(kT0 + 2000, "gs1.servers.zlab.example", "203.0.113.5", 2, kEntry,
               "ironcoast.morvane.example"),
        sample(kT0 + 3000, "box.zlab.example", "192.0.2.9", 0, "192.0.2.9", "192.0.2.9"),
        LinkTestEntry{kT0 + 4000, "gs1.servers.zlab.example", "203.0.113.5", 2, std::nullopt},
    };
    ASSERT_EQ(store.Write(events, kT0 + 5000), RecordStatus::kRecording);
    store.Close(kT0 + 5000);
  }
  using Rows = std::vector<std::pair<std::string, int>>;  // address, hop
  const Rows server = {{"203.0.113.5", 0}, {"203.0.113.5", 2}};
  const struct {
    const char* name;
    Rows rows;
  } cases[] = {
      {"Iron Coast (ironcoast.morvane.example)", server},
      {"iron coast (IRONCOAST.MORVANE.EXAMPLE)", server},
      {"Iron Coast", server},
      {"ironcoast.morvane.example", server},
      {"IronCoast.Morvane.Example", server},
      {"GS1.SERVERS.ZLAB.EXAMPLE", server},
      {"203.0.113.5", server},
      {"gw.zlab.example", {{"198.51.100.1", 1}}},
      {"192.0.2.9", {{"192.0.2.9", 0}}},
      {"BOX.zlab.example", {{"192.0.2.9", 0}}},
      {"ironcoast", {}},
      {"Iron", {}},
      {"ironcoast.morvane.example ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordRange range = ReadRange(path, c.name, kT0, kT0 + kMinuteMs);
    Rows rows;
    for (const RangeSeries& s : range.series) rows.emplace_back(s.key.address, s.key.hop);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(range.link_tests.size(), c.rows == server ? 1u : 0u);
  }
  // The Host list names the server by the entry chosen, the typed host by itself, and the hop
  // that is no destination by its row's name.
  RecordReader reader;
  ASSERT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  const auto hosts = reader.Hosts();
  ASSERT_TRUE(hosts);
  std::vector<std::string> names;
  for (const RecordedHost& h : *hosts) names.push_back(h.host);
  EXPECT_EQ(names, (std::vector<std::string>{"192.0.2.9", kEntry, "gw.zlab.example"}));
}

}  // namespace
}  // namespace zl

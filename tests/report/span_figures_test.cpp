// The figures at the head of --record: the span's and each local hour's, from probes exactly
// and from summaries as estimates.
#include "report/span_figures.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "../record/record_test_support.h"
#include "cli/command_line.h"
#include "record/record_reader.h"
#include "record/record_store.h"
#include "record/record_tiers.h"
#include "record/sample_sink.h"
#include "report/record_command.h"

namespace zl::test {
namespace {

// The local time zone for the length of a test.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* old = getenv("TZ")) saved_ = old;
    had_ = getenv("TZ") != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

int64_t UtcMs(int year, int month, int day, int hour, int minute) {
  tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return static_cast<int64_t>(timegm(&parts)) * 1000;
}

}  // namespace
}  // namespace zl::test

namespace zl {
namespace {

using test::LocalZone;
using test::Sample;
using test::ScratchDir;
using test::UtcMs;

// A summary's percentiles stand for the replies near their ranks; the extremes are exact.
TEST(SpanFiguresTest, ASummarysRoundTripsSpreadOverItsPercentiles) {
  IntervalSummary s;
  s.count = 110;
  s.lost = 10;
  s.min_us = 1000;
  s.p10_us = 2000;
  s.p25_us = 3000;
  s.p50_us = 4000;
  s.p75_us = 5000;
  s.p90_us = 6000;
  s.max_us = 90'000;
  RoundTripHistogram histogram;
  AddSummaryRoundTrips(s, &histogram);
  EXPECT_EQ(histogram.count(), 100u);
  const struct {
    int p;
    uint32_t us;
  } cases[] = {{1, 1000},  {10, 2000}, {25, 3000}, {50, 4000},   {75, 5000},
               {90, 6000}, {95, 6000}, {99, 6000}, {100, 90'000}};
  for (const auto& c : cases) EXPECT_EQ(histogram.Percentile(c.p), c.us) << c.p;

  // One reply, or none.
  IntervalSummary one;
  one.count = 3;
  one.lost = 2;
  one.min_us = one.p10_us = one.p50_us = one.p90_us = one.max_us = 777;
  IntervalSummary none;
  none.count = 5;
  none.lost = 5;
  RoundTripHistogram few;
  AddSummaryRoundTrips(one, &few);
  AddSummaryRoundTrips(none, &few);
  EXPECT_EQ(few.count(), 1u);
  EXPECT_EQ(few.Percentile(50), 777u);
}

// A percentile is a round trip that was measured, within a thousandth of the exact one, for
// values across the whole range; an empty histogram has none.
TEST(SpanFiguresTest, PercentilesAreMeasuredRoundTrips) {
  RoundTripHistogram histogram;
  EXPECT_EQ(histogram.Percentile(50), std::nullopt);
  for (const uint32_t value : {0u, 1u, 2047u, 2048u, 2049u, 123'456u, 4'000'000'000u}) {
    histogram.Clear();
    histogram.Add(value, 3);
    EXPECT_EQ(histogram.Percentile(50), value);
  }
  histogram.Clear();
  histogram.Add(100'001);
  histogram.Add(100'030);  // the same bucket (64 µs wide here): the smaller stands for both
  EXPECT_EQ(histogram.Percentile(100), 100'001u);
}

// A span's histogram takes each hour's whole: the same percentiles as round trips added one by
// one, whether the two hold the same buckets, others beside them, or one of them nothing.
TEST(SpanFiguresTest, AHistogramTakenWholeCountsAsItsRoundTrips) {
  const std::vector<uint32_t> none;
  const std::vector<uint32_t> low = {5, 5, 900, 2047, 3000};
  const std::vector<uint32_t> high = {100'001, 100'030, 2'000'000, 4'000'000'000u};
  const struct {
    const std::vector<uint32_t>& before;
    const std::vector<uint32_t>& taken;
  } cases[] = {{low, high}, {high, low}, {low, low}, {none, high}, {low, none}, {none, none}};
  for (const auto& c : cases) {
    RoundTripHistogram one_by_one, whole, other;
    for (const uint32_t v : c.before) {
      one_by_one.Add(v);
      whole.Add(v);
    }
    for (const uint32_t v : c.taken) {
      one_by_one.Add(v);
      other.Add(v);
    }
    whole.Add(other);
    EXPECT_EQ(whole.count(), one_by_one.count());
    for (const int p : {1, 10, 25, 50, 75, 90, 95, 100})
      EXPECT_EQ(whole.Percentile(p), one_by_one.Percentile(p))
          << "p" << p << " of " << c.before.size() << " and " << c.taken.size();
  }
}

class SpanFiguresCommandTest : public ::testing::Test {
 protected:
  // Two hours of a probe a minute from 10:00 local time (UTC+5:45): the first hour 1 to 60 ms,
  // none lost; the second every other probe lost, the others 2, 4, ... 60 ms.
  void SetUp() override {
    RecordStore store(path);
    ASSERT_EQ(store.Open(start), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    for (int i = 0; i < 120; ++i) {
      const int j = i - 60;
      std::optional<uint32_t> rtt;
      if (i < 60) rtt = static_cast<uint32_t>((i + 1) * 1000);
      if (i >= 60 && j % 2 == 1) rtt = static_cast<uint32_t>((j + 1) * 1000);
      events.push_back(Sample(start + i * kMinuteMs, "game.example", rtt));
    }
    ASSERT_EQ(store.Write(events, now), RecordStatus::kRecording);
    store.Close(now);
  }

  int Run(std::vector<std::string> args, std::string* out) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.mode, CommandLine::Mode::kRecord) << line.error;
    testing::internal::CaptureStdout();
    const int status = RunRecord(line, path, now);
    *out = testing::internal::GetCapturedStdout();
    return status;
  }

  LocalZone zone{"ZLT-5:45"};
  ScratchDir dir;
  std::string path = dir.File("record.sqlite");
  int64_t start = UtcMs(2026, 3, 2, 4, 15);  // 10:00 local
  int64_t now = start + 2 * kHourMs;
};

TEST_F(SpanFiguresCommandTest, TheTextStartsWithTheSpansFiguresAndItsLocalHours) {
  std::string out;
  ASSERT_EQ(Run({"--record", "game.example", "--since", "3h"}, &out), kExitRecordPrinted);
  const std::string head =
      "Record of game.example, 2026-03-02 03:15:00.000 to 2026-03-02 06:15:00.001 UTC\n"
      "\n"
      "Sent      120 probes\n"
      "Loss      25.0% (30 lost)\n"
      "Median    30.000 ms\n"
      "Best      1.000 ms\n"
      "Worst     60.000 ms\n"
      "Jitter    1.000 ms\n"
      "Bursts    0 (runs of two or more lost probes); longest run 1\n"
      "\n"
      "By hour (local time; round trips in ms)\n"
      "Hour                     Probes   Lost    Loss    Median       P95\n"
      "2026-03-02 10:00 +0545       60      0      0%    30.000    57.000\n"
      "2026-03-02 11:00 +0545       60     30   50.0%    30.000    58.000\n"
      "\n"
      "Probes\n";
  EXPECT_TRUE(out.starts_with(head)) << out.substr(0, 1200);
  EXPECT_NE(out.find("2026-03-02 04:15:00.000  192.0.2.1               1.000 ms\n"),
            std::string::npos);

  ASSERT_EQ(Run({"--record", "game.example", "--since", "3h", "--summary"}, &out),
            kExitRecordPrinted);
  EXPECT_EQ(out, head.substr(0, head.size() - std::string("\nProbes\n").size()));

  ASSERT_EQ(Run({"--record", "game.example", "--since", "3h", "--json"}, &out), kExitRecordPrinted);
  for (const char* part :
       {"\"figures\": {\n    \"sent\": 120,\n    \"lost\": 30,\n    \"loss_percent\": 25.0,\n"
        "    \"median_ms\": 30.000,\n    \"best_ms\": 1.000,\n    \"worst_ms\": 60.000,\n"
        "    \"jitter_ms\": 1.000,\n    \"loss_bursts\": 0,\n    \"longest_loss_run\": 1,\n"
        "    \"estimated\": false\n  }",
        "\"start\": \"2026-03-02T05:15:00.000Z\",\n      \"local\": \"2026-03-02 11:00 +0545\",\n"
        "      \"sent\": 60,\n      \"lost\": 30,\n      \"loss_percent\": 50.0,\n"
        "      \"median_ms\": 30.000,\n      \"p95_ms\": 58.000,",
        "\"samples\": [", "\"link_tests\": []"})
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out.substr(0, 1500);

  ASSERT_EQ(Run({"--record", "game.example", "--since", "3h", "--json", "--summary"}, &out),
            kExitRecordPrinted);
  EXPECT_NE(out.find("\"hours\": ["), std::string::npos);
  EXPECT_EQ(out.find("\"samples\""), std::string::npos);
  EXPECT_TRUE(out.ends_with("  ]\n}\n")) << out.substr(out.size() - 100);
}

// Hours kept only as summaries are estimates, and marked so.
TEST(SpanFiguresSummaryTest, HoursOfSummariesAloneAreMarkedEstimated) {
  LocalZone zone("UTC0");
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const int64_t now = UtcNowMs() / kHourMs * kHourMs;
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(now - 3 * kDayMs), RecordStatus::kRecording);
    for (int64_t t = now - 3 * kDayMs; t < now; t += kHourMs) {
      std::vector<RecordEvent> events;
      for (int64_t m = 0; m < 60; ++m)
        events.push_back(Sample(t + m * kMinuteMs, "game.example", 12345));
      ASSERT_EQ(store.Write(events, t + kHourMs), RecordStatus::kRecording);
    }
    store.Close(now);
  }
  const CommandLine line =
      ParseCommandLine({"--record", "game.example", "--since", "3d", "--summary"});
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunRecord(line, path, now), kExitRecordPrinted);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Sent      4320 probes\n"), std::string::npos) << out.substr(0, 800);
  EXPECT_NE(out.find("Median    12.345 ms\n"), std::string::npos);
  // The oldest hour from summaries, the newest from probes.
  EXPECT_NE(out.find("      60      0      0%    12.345    12.345 *\n"), std::string::npos);
  EXPECT_TRUE(
      out.ends_with("      60      0      0%    12.345    12.345\n"
                    "(The median and percentiles of spans kept as summaries only, "
                    "marked *, are\nestimated from the summaries' own percentiles.)\n"))
      << out.substr(out.size() - 400);
}

// The span's jitter and bursts are each row's own, added up, and exact wherever the span is
// kept: in probes, in minutes' summaries, or both with the seam between them inside a run of
// loss. A summary made before the record kept them leaves them unknown.
TEST(SpanFiguresSummaryTest, JitterAndBurstsAreExactAcrossSummariesAndProbes) {
  LocalZone zone("UTC0");
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const int64_t now = UtcNowMs() / kHourMs * kHourMs;
  const int64_t from = now - 3 * kDayMs;
  std::map<std::string, std::pair<Jitter, LossBursts>> expected;
  {
    RecordStore store(path);
    ASSERT_EQ(store.Open(from), RecordStatus::kRecording);
    uint32_t n = 0;
    for (int64_t t = from; t < now; t += kHourMs) {
      std::vector<RecordEvent> events;
      for (int64_t k = 0; k < 120; ++k, ++n) {
        for (const char* address : {"192.0.2.1", "192.0.2.2"}) {
          // Runs of loss of every length up to 6, now and then across a minute's end.
          const uint32_t m = n + (address[8] == '2' ? 11 : 0);
          const bool lost = m % 37 < 1 + (m / 37) % 6;
          const std::optional<uint32_t> rtt =
              lost ? std::nullopt : std::optional<uint32_t>(10000 + (n * 7919) % 4000);
          events.push_back(Sample(t + k * 30'000, "game.example", rtt, 0, address));
          expected[address].first.Add(rtt);
          expected[address].second.Add(lost);
        }
      }
      ASSERT_EQ(store.Write(events, t + kHourMs), RecordStatus::kRecording);
    }
    store.Close(now);
  }
  Jitter jitter;
  LossBursts bursts;
  for (const auto& [address, figures] : expected) {
    jitter.sum_us += figures.first.sum_us;
    jitter.pairs += figures.first.pairs;
    bursts.bursts += figures.second.bursts;
    bursts.longest = std::max(bursts.longest, figures.second.longest);
  }
  ASSERT_GT(bursts.bursts, 100u);
  ASSERT_GE(bursts.longest, 5u);

  auto figures_of = [&](RangeDetail detail) {
    RecordReader reader;
    EXPECT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
    auto range = reader.OpenRange("game.example", from, now, detail);
    EXPECT_TRUE(range);
    auto figures = range ? ComputeSpanFigures(*range) : std::nullopt;
    EXPECT_TRUE(figures);
    return figures.value_or(SpanFigures{});
  };
  for (RangeDetail detail : {RangeDetail::kFinest, RangeDetail::kSummaries}) {
    const SpanFigures figures = figures_of(detail);
    EXPECT_TRUE(figures.estimated) << "a day of it is summaries";
    ASSERT_TRUE(figures.jitter && figures.bursts);
    EXPECT_EQ(figures.jitter->sum_us, jitter.sum_us);
    EXPECT_EQ(figures.jitter->pairs, jitter.pairs);
    EXPECT_EQ(figures.JitterUs(), jitter.RoundedMeanUs());
    EXPECT_EQ(figures.bursts->bursts, bursts.bursts);
    EXPECT_EQ(figures.bursts->longest, bursts.longest);
  }

  // One summary as an older version made it.
  {
    SqliteConnection db;
    ASSERT_EQ(db.Open(path, SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(db.Exec("UPDATE summary SET figures=NULL WHERE start=(SELECT min(start) FROM "
                      "summary)"),
              SQLITE_OK)
        << db.ErrorMessage();
  }
  const SpanFigures unknown = figures_of(RangeDetail::kFinest);
  EXPECT_FALSE(unknown.jitter);
  EXPECT_FALSE(unknown.bursts);
  const CommandLine line =
      ParseCommandLine({"--record", "game.example", "--since", "3d", "--summary"});
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunRecord(line, path, now), kExitRecordPrinted);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nJitter    -\nBursts    -\n"), std::string::npos) << out.substr(0, 800);
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

// The hour that a clock set back shows twice is two rows, told apart by their offsets; the
// hour skipped when it is set forward is no row.
TEST(SpanFiguresZoneTest, HoursFollowTheLocalClockAcrossItsChanges) {
  test::LocalZone zone("ZST-1ZDT,M3.5.0,M10.5.0/3");  // +0100, +0200 in summer
  test::ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const struct {
    int64_t from_ms;
    std::vector<std::string> hours;
  } cases[] = {
      // 25 October 2026: 03:00 summer time is 02:00 winter time.
      {test::UtcMs(2026, 10, 25, 0, 0),
       {"2026-10-25 02:00 +0200", "2026-10-25 02:00 +0100", "2026-10-25 03:00 +0100"}},
      // 29 March 2026: 02:00 winter time is 03:00 summer time.
      {test::UtcMs(2026, 3, 29, 0, 0),
       {"2026-03-29 01:00 +0100", "2026-03-29 03:00 +0200", "2026-03-29 04:00 +0200"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path);
    const int64_t now = c.from_ms + 3 * kHourMs;
    {
      RecordStore store(path);
      ASSERT_EQ(store.Open(c.from_ms), RecordStatus::kRecording);
      std::vector<RecordEvent> events;
      for (int64_t t = c.from_ms; t < now; t += 10 * kMinuteMs)
        events.push_back(test::Sample(t, "game.example", 5000));
      ASSERT_EQ(store.Write(events, now), RecordStatus::kRecording);
      store.Close(now);
    }
    const CommandLine line =
        ParseCommandLine({"--record", "game.example", "--since", "3h", "--summary"});
    testing::internal::CaptureStdout();
    ASSERT_EQ(RunRecord(line, path, now), kExitRecordPrinted);
    const std::string out = testing::internal::GetCapturedStdout();
    std::string rows;
    for (const std::string& hour : c.hours)
      rows += hour + "        6      0      0%     5.000     5.000\n";
    EXPECT_NE(out.find("P95\n" + rows), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace zl

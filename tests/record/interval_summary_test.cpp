#include "record/interval_summary.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace zl {
namespace {

using Probes = std::vector<std::optional<uint32_t>>;
constexpr std::nullopt_t kLost = std::nullopt;

TEST(IntervalSummaryTest, CountsLossAndPercentilesByNearestRank) {
  struct Case {
    const char* name;
    Probes probes;
    IntervalSummary expected;  // start 0, length 60000
  };
  auto figures = [](uint32_t count, uint32_t lost, std::optional<uint32_t> min,
                    std::optional<uint32_t> p10, std::optional<uint32_t> p25,
                    std::optional<uint32_t> p50, std::optional<uint32_t> p75,
                    std::optional<uint32_t> p90, std::optional<uint32_t> max) {
    return IntervalSummary{0, 60000, count, lost, min, p10, p25, p50, p75, p90, max};
  };
  const Case cases[] = {
      {"one to ten, shuffled",
       {7, 3, 10, 1, 5, 9, 2, 8, 4, 6},
       figures(10, 0, 1, 1, 3, 5, 8, 9, 10)},
      {"one reply", {12345}, figures(1, 0, 12345, 12345, 12345, 12345, 12345, 12345, 12345)},
      {"every probe lost", {kLost, kLost, kLost}, figures(3, 3, {}, {}, {}, {}, {}, {}, {})},
      {"lost probes count but take no rank",
       {kLost, 400, 100, kLost, 300, 200},
       figures(6, 2, 100, 100, 100, 200, 300, 400, 400)},
      {"twenty replies: ranks 2, 5, 10, 15, 18",
       {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
       figures(20, 0, 1, 2, 5, 10, 15, 18, 20)},
      {"an empty interval", {}, figures(0, 0, {}, {}, {}, {}, {}, {}, {})},
  };
  for (const Case& c : cases) {
    IntervalSummary s = SummarizeInterval(0, 60000, c.probes);
    // The jitter and the bursts: below.
    s.jitter.reset();
    s.bursts.reset();
    EXPECT_EQ(s, c.expected) << c.name;
  }
}

TEST(IntervalSummaryTest, AFastSeriesIsThinnedEvenlyWithExactCountsAndExtremes) {
  // Four times what is kept: the percentiles come from every fourth reply.
  const uint32_t n = 4 * IntervalAccumulator::kMaxKept;
  IntervalAccumulator acc;
  acc.Start(60000, 60000);
  for (uint32_t i = 1; i <= n; ++i) acc.AddReply(i);
  acc.AddLost();
  const IntervalSummary s = acc.Summary();
  EXPECT_EQ(s.count, n + 1);
  EXPECT_EQ(s.lost, 1u);
  EXPECT_EQ(s.min_us, 1u);
  EXPECT_EQ(s.max_us, n);
  for (auto [value, p] : {std::pair{s.p10_us, 10}, {s.p50_us, 50}, {s.p90_us, 90}}) {
    const double exact = n * p / 100.0;
    EXPECT_NEAR(static_cast<double>(*value), exact, n / 1000.0) << "p" << p;
  }
}

TEST(IntervalSummaryTest, MergedSummariesAddCountsKeepExtremesAndWeighPercentiles) {
  const IntervalSummary a = SummarizeInterval(0, 60000, {100, 200, 300, kLost});
  const IntervalSummary b = SummarizeInterval(0, 60000, {1000});
  const IntervalSummary m = MergeSummaries(a, b);
  EXPECT_EQ(m.count, 5u);
  EXPECT_EQ(m.lost, 1u);
  EXPECT_EQ(m.min_us, 100u);
  EXPECT_EQ(m.max_us, 1000u);
  EXPECT_EQ(m.p50_us, (200u * 3 + 1000u + 2) / 4);
  EXPECT_EQ(MergeSummaries(a, SummarizeInterval(0, 60000, {kLost})).p50_us, 200u);
}

// The minutes of a quarter of an hour merged in time order carry the jitter and the bursts of
// the quarter's probes exactly, also where a run of loss or a pair of replies crosses from one
// minute into the next, or a minute is lost from end to end. A summary made before they were
// kept leaves them unknown in whatever it is merged into.
TEST(IntervalSummaryTest, MinutesMergeIntoTheQuartersJitterAndBursts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    Probes quarter;
    IntervalSummary merged;
    for (int minute = 0; minute < 15; ++minute) {
      const bool all_lost = std::bernoulli_distribution(0.2)(rng);
      Probes probes;
      const int n = std::uniform_int_distribution<int>(1, 8)(rng);
      for (int i = 0; i < n; ++i) {
        if (all_lost || std::bernoulli_distribution(0.3)(rng))
          probes.push_back(kLost);
        else
          probes.push_back(std::uniform_int_distribution<uint32_t>(1000, 90000)(rng));
      }
      quarter.insert(quarter.end(), probes.begin(), probes.end());
      const IntervalSummary s = SummarizeInterval(minute * 60000, 60000, probes);
      merged = minute == 0 ? s : MergeSummaries(merged, s);
    }
    const IntervalSummary whole = SummarizeInterval(0, 900000, quarter);
    ASSERT_EQ(merged.jitter, whole.jitter) << round;
    ASSERT_EQ(merged.bursts, whole.bursts) << round;
  }
  IntervalSummary old = SummarizeInterval(0, 60000, {100, 200});
  old.jitter.reset();
  old.bursts.reset();
  const IntervalSummary known = SummarizeInterval(60000, 60000, {300, kLost, kLost});
  for (const IntervalSummary& m : {MergeSummaries(old, known), MergeSummaries(known, old)}) {
    EXPECT_FALSE(m.jitter);
    EXPECT_FALSE(m.bursts);
  }
}

}  // namespace
}  // namespace zl

#include "record/interval_summary.h"

#include <gtest/gtest.h>

#include <numeric>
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
  for (const Case& c : cases)
    EXPECT_EQ(SummarizeInterval(0, 60000, c.probes), c.expected) << c.name;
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

}  // namespace
}  // namespace zl

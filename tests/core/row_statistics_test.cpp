#include "core/row_statistics.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/row_cells.h"
#include "probe/rating_scale.h"

namespace zl {
namespace {

// One poll as the polling engine counts it: the probe, then its reply if one came.
void Poll(RowStatistics& s, std::optional<uint32_t> rtt_us) {
  s.CountProbe();
  if (rtt_us) s.AddReply((*rtt_us + 500) / 1000);
  s.AddOutcome(rtt_us);
}

TEST(RowStatistics, LossAndScoreFigures) {
  const struct {
    uint32_t replies, probes, sum;
    int loss;
    uint32_t score;
  } cases[] = {
      {9, 10, 900, 9, 100 + 100},  // 9.999...% truncates to 9; score part 100
      {2, 3, 200, 33, 333 + 100},  {1, 3, 100, 66, 666 + 100},
      {99, 100, 9900, 1, 9 + 100},  // single-precision fraction x 1000 is 9.99...
      {10, 10, 1500, 0, 150},       // average 150, no loss
      {5, 10, 500, 50, 600},        // average 100, half lost: 600, "very poor"
      {10, 10, 0, 0, 0},            // 0 ms answers: score 0 rates as no answer
      {0, 7, 0, 100, 0},
  };
  for (const auto& c : cases) {
    RowStatistics s;
    s.replies = c.replies;
    s.probes_sent = c.probes;
    s.rtt_sum_ms = c.sum;
    EXPECT_EQ(s.LossPercent(), c.loss) << c.replies << "/" << c.probes;
    EXPECT_EQ(s.PollScore(), c.score) << c.replies << "/" << c.probes;
  }
  RowStatistics zero;
  zero.replies = zero.probes_sent = 10;
  EXPECT_EQ(RateResponse(zero.PollScore()), 7);
}

// Jitter pairs consecutive answered polls only; a burst is a run of two or more lost polls.
TEST(RowStatistics, JitterAndLossBurstsOfPollSequences) {
  constexpr std::optional<uint32_t> kLost;
  const struct {
    const char* what;
    std::vector<std::optional<uint32_t>> polls;  // round trips in microseconds
    std::optional<double> jitter_us;
    std::optional<uint32_t> rounded_us;
    uint64_t bursts, longest;
  } cases[] = {
      {"no poll", {}, std::nullopt, std::nullopt, 0, 0},
      {"one reply: no pair", {20000}, std::nullopt, std::nullopt, 0, 0},
      {"steady", {20000, 20000, 20000}, 0.0, 0u, 0, 0},
      {"up and down", {20000, 21500, 20500}, 1250.0, 1250u, 0, 0},
      {"microseconds kept", {1000, 1001, 1003}, 1.5, 2u, 0, 0},
      {"a loss breaks the pair", {10000, kLost, 90000}, std::nullopt, std::nullopt, 0, 1},
      {"pairs either side of a burst", {1000, 3000, kLost, kLost, 2000, 2600}, 1300.0, 1300u, 1, 2},
      {"all lost", {kLost, kLost, kLost}, std::nullopt, std::nullopt, 1, 3},
      {"bursts at both ends",
       {kLost, kLost, 5000, kLost, 6000, kLost, kLost, kLost},
       std::nullopt,
       std::nullopt,
       2,
       3},
      {"single losses are no burst", {kLost, 5000, kLost, 5000, 7000, kLost}, 2000.0, 2000u, 0, 1},
  };
  for (const auto& c : cases) {
    RowStatistics s;
    for (const std::optional<uint32_t>& rtt : c.polls) Poll(s, rtt);
    EXPECT_EQ(s.jitter.MeanUs(), c.jitter_us) << c.what;
    EXPECT_EQ(s.jitter.RoundedMeanUs(), c.rounded_us) << c.what;
    EXPECT_EQ(s.bursts.bursts, c.bursts) << c.what;
    EXPECT_EQ(s.bursts.longest, c.longest) << c.what;
    EXPECT_EQ(s.probes_sent, c.polls.size()) << c.what;
  }
}

// The jitter and the bursts start again with the counts: no pair and no run reaches across.
TEST(RowStatistics, JitterAndBurstsRestartWithTheCounts) {
  RowStatistics s;
  for (int i = 0; i < 3; ++i) Poll(s, 40000);
  Poll(s, std::nullopt);
  Poll(s, std::nullopt);
  s.probes_sent = s.replies = kProbeCountRestart - 1;
  Poll(s, std::nullopt);  // the 32768th: the counts restart, then the run would go on
  EXPECT_EQ(s.probes_sent, 1u);
  EXPECT_EQ(s.bursts.bursts, 0u);
  EXPECT_EQ(s.bursts.longest, 1u);
  EXPECT_FALSE(s.jitter.MeanUs());
  Poll(s, 10000);
  Poll(s, 12000);
  EXPECT_EQ(s.jitter.RoundedMeanUs(), 2000u);  // not paired with the 40 ms before the restart
}

TEST(RowStatistics, CountsRestartAt32768KeepingExtremes) {
  RowStatistics s;
  s.replies = s.probes_sent = 32767;
  s.best_ms = 3;
  s.worst_ms = 90;
  s.rtt_sum_ms = 5000;
  s.CountProbe();
  EXPECT_EQ(s.probes_sent, 1u);
  EXPECT_EQ(s.replies, 0u);
  EXPECT_EQ(s.rtt_sum_ms, 0u);
  s.AddReply(40);
  EXPECT_EQ(PacketsText(s), "1 / 1");
  EXPECT_EQ(BestWorstText(s), "3ms / 90ms");
  EXPECT_EQ(s.AverageMs(), 40u);
  EXPECT_EQ(LossText(s), "0%");
}

}  // namespace
}  // namespace zl

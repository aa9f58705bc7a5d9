#include "core/row_statistics.h"

#include <gtest/gtest.h>

#include "core/row_cells.h"
#include "probe/rating_scale.h"

namespace zl {
namespace {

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

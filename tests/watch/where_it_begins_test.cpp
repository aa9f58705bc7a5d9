// Where loss and delay begin on a route, over a span's figures per hop.
#include "watch/where_it_begins.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

// Hop numbers count from 1, so the expected begins equals the row's length when the server is
// where loss starts, and 0 means it starts nowhere.
struct LossCase {
  const char* what;
  std::vector<std::pair<uint32_t, uint32_t>> sent_lost;  // hop 1 first, the server last
  int begins;
};

// Gives each hop the same 1000 us median, so that only the sent and lost counts differ between
// rows.
std::vector<HopSpanFigures> LossHops(const std::vector<std::pair<uint32_t, uint32_t>>& hops) {
  std::vector<HopSpanFigures> out;
  for (size_t i = 0; i < hops.size(); ++i) {
    out.push_back({static_cast<int>(i + 1), hops[i].first, hops[i].second, 1000});
  }
  return out;
}

TEST(WhereItBeginsTest, LossBeginsWhereItCarriesOnToTheServer) {
  // Rows pin the half-share boundary from both sides: after 20 of 60 lost, 10 of 60 still counts
  // as carrying on, but 9 of 60 moves the beginning to hop 3. Shares decide, not counts: 2 of 20
  // is 10%, above half of 10 of 60 (about 8.3%).
  const LossCase cases[] = {
      {"no loss", {{60, 0}, {60, 0}, {60, 0}}, 0},
      {"loss from hop 2 on", {{60, 0}, {60, 12}, {60, 10}, {60, 12}}, 2},
      {"one hop rate-limits", {{60, 0}, {60, 30}, {60, 0}, {60, 0}}, 0},
      {"rate-limiting before the real loss", {{60, 30}, {60, 0}, {60, 6}, {60, 7}}, 3},
      {"later hop loses just half as much", {{60, 0}, {60, 20}, {60, 10}}, 2},
      {"later hop loses less than half: its own loss begins there",
       {{60, 0}, {60, 20}, {60, 9}},
       3},
      {"a single lost probe is not loss", {{60, 0}, {60, 1}, {60, 1}}, 0},
      {"later hop loses one probe only", {{60, 0}, {60, 2}, {60, 1}}, 0},
      {"the server alone", {{60, 0}, {60, 0}, {60, 5}}, 3},
      {"half as much as a share, not a count", {{60, 0}, {60, 10}, {20, 2}}, 2},
      {"a hop not probed in the span is passed over", {{60, 0}, {60, 10}, {0, 0}, {60, 8}}, 2},
      {"a silent hop in the middle breaks nothing after it", {{60, 60}, {60, 4}, {60, 5}}, 2},
      {"nothing at all", {}, 0},
  };
  for (const LossCase& c : cases) {
    EXPECT_EQ(WhereLossBegins(LossHops(c.sent_lost)), c.begins) << c.what;
  }
}

TEST(WhereItBeginsTest, DelayBeginsWhereItCarriesOnToTheServer) {
  struct Case {
    const char* what;
    std::vector<std::optional<uint32_t>> medians_ms;  // nullopt: no answer in the span
    int begins;
  };
  // The boundary is on the added delay, not the median itself: 1 to 41 ms adds 40, so a later 21
  // keeps 20, exactly half, while 20 keeps only 19 and gives 0.
  const Case cases[] = {
      {"a steady climb of small steps", {1, 3, 6, 9, 12}, 0},
      {"the server's own delay", {1, 2, 3, 60}, 4},
      {"a hop slow to answer for itself", {1, 45, 3, 4}, 0},
      {"delay from hop 2 on", {1, 40, 41, 43}, 2},
      {"later hop keeps just half", {1, 41, 21}, 2},
      {"later hop keeps less than half", {1, 41, 20}, 0},
      {"the first hop itself", {30, 31, 32}, 1},
      {"under 10 ms is no delay", {1, 9, 10}, 0},
      {"a silent hop in the middle says nothing", {1, 40, std::nullopt, 42}, 2},
      {"a silent server says nothing", {1, 40, 41, std::nullopt}, 0},
  };
  for (const Case& c : cases) {
    std::vector<HopSpanFigures> hops;
    for (size_t i = 0; i < c.medians_ms.size(); ++i) {
      // The median starts out empty, so a silent hop needs only its lost count changed below.
      HopSpanFigures hop{static_cast<int>(i + 1), 60, 0, std::nullopt};
      if (c.medians_ms[i]) {
        // Rows are in milliseconds and the field in microseconds, so 40 becomes 40000.
        hop.median_us = *c.medians_ms[i] * 1000;
      } else {
        // No answer means all 60 probes sent were lost, which keeps the counts consistent with the
        // empty median.
        hop.lost = 60;
      }
      hops.push_back(hop);
    }
    EXPECT_EQ(WhereDelayBegins(hops), c.begins) << c.what;
  }
}

}  // namespace
}  // namespace zl

/*
 * Plays scripted samples, row removals, insertions and clears into RttHistory and checks what it
 * still holds. The first test runs a table of scenarios, each on a fresh history, then compares
 * the rows, the histories counted since the last clear and the total. The others keep handles
 * across a removal and a clear, push the per-row and overall limits, and let a row's figures
 * restart while its samples go on. Sample times are passed in by hand, so nothing is polled or
 * waited for.
 */
#include "monitor/rtt_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

// The second time is the first plus a fixed base, so both advance together. A lost sample gets a
// round trip of 0 whatever rtt was passed.
PollSample Sample(int64_t t_ms, uint32_t rtt, bool lost = false) {
  PollSample s;
  s.sample = {t_ms, 1'700'000'000'000 + t_ms, lost ? 0 : rtt, lost};
  return s;
}

// A list's life as steps: samples of rows, deletions, a clear; then what each listed row's
// history holds and which rows count since the last clear.
struct Step {
  enum Kind { kAdd, kLose, kRemove, kInsert, kClear } kind;
  int row = 0;
  std::string address;
  // Time of the step's first sample: a kLose step with 3000 and a count of 2 puts losses at 3000
  // and 4000 ms.
  int64_t t_ms = 0;
  int count = 1;  // samples to add 1 s apart, or rows removed or inserted
};
struct Expected {
  std::string address;  // "" when the row has no history
  size_t samples = 0;
  size_t lost = 0;
};
struct Scenario {
  const char* name;
  std::vector<Step> steps;
  std::vector<Expected> rows;
  // Compared in order; rows deleted or replaced after being sampled belong here too.
  std::vector<std::string> since_clear;
};

TEST(RttHistory, KeepsEachRowsSamplesThroughTheListsChanges) {
  using S = Step;
  // The ten-minute case adds 901 samples at 0 to 900000 ms; the cut falls at 300000 ms and keeps
  // the sample there, so 601 remain. Age counts from a row's own newest sample: b's at 3600000 ms
  // takes nothing from a.
  const Scenario scenarios[] = {
      {"replies and losses in their row",
       {{S::kAdd, 0, "192.0.2.1 ", 0, 3},
        {S::kLose, 0, "192.0.2.1 ", 3000, 2},
        {S::kAdd, 1, "192.0.2.2 ", 0, 1}},
       {{"192.0.2.1 ", 5, 2}, {"192.0.2.2 ", 1, 0}},
       {"192.0.2.1 ", "192.0.2.2 "}},
      {"a row never polled between polled ones has none",
       {{S::kAdd, 0, "192.0.2.1 ", 0, 1}, {S::kAdd, 2, "192.0.2.3 ", 0, 1}},
       {{"192.0.2.1 ", 1, 0}, {"", 0, 0}, {"192.0.2.3 ", 1, 0}},
       {"192.0.2.1 ", "192.0.2.3 "}},
      {"a deleted row's followers move up; it still counts for the trace",
       {{S::kAdd, 0, "hop1 ", 0, 2},
        {S::kAdd, 1, "hop2 ", 0, 2},
        {S::kAdd, 2, "hop3 ", 0, 2},
        {S::kRemove, 1, ""},
        {S::kAdd, 1, "hop3 ", 5000, 1}},
       {{"hop1 ", 2, 0}, {"hop3 ", 3, 0}},
       {"hop1 ", "hop2 ", "hop3 "}},
      {"deleting the first rows, more rows than polled",
       {{S::kAdd, 0, "a ", 0, 1}, {S::kAdd, 1, "b ", 0, 1}, {S::kRemove, 0, "", 0, 5}},
       {},
       {"a ", "b "}},
      {"a row inserted above shifts the histories down",
       {{S::kAdd, 0, "a ", 0, 1}, {S::kInsert, 0, "", 0, 1}},
       {{"", 0, 0}, {"a ", 1, 0}},
       {"a "}},
      {"a cleared list starts afresh",
       {{S::kAdd, 0, "a ", 0, 4}, {S::kClear, 0, ""}, {S::kAdd, 0, "b ", 9000, 1}},
       {{"b ", 1, 0}},
       {"b "}},
      {"a new host in a row's place starts its own history",
       {{S::kAdd, 0, "a ", 0, 3}, {S::kAdd, 0, "b ", 3000, 1}},
       {{"b ", 1, 0}},
       {"a ", "b "}},
      {"ten minutes back from the newest sample",
       {{S::kAdd, 0, "a ", 0, 15 * 60 + 1}},
       {{"a ", 10 * 60 + 1, 0}},
       {"a "}},
      {"a row stopped long ago keeps its last ten minutes",
       {{S::kAdd, 0, "a ", 0, 10}, {S::kAdd, 1, "b ", 3'600'000, 1}},
       {{"a ", 10, 0}, {"b ", 1, 0}},
       {"a ", "b "}},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    RttHistory history;
    for (const Step& step : sc.steps) {
      switch (step.kind) {
        case Step::kAdd:
        case Step::kLose:
          for (int i = 0; i < step.count; ++i)
            history.Add(step.row, step.address,
                        Sample(step.t_ms + i * 1000, 20 + static_cast<uint32_t>(i),
                               step.kind == Step::kLose));
          break;
        case Step::kRemove:
          history.RowsRemoved(step.row, step.count);
          break;
        case Step::kInsert:
          history.RowsInserted(step.row, step.count);
          break;
        case Step::kClear:
          history.Clear();
          break;
      }
    }
    size_t total = 0;
    // Two rows past the expected ones are asked for too. They compare with an empty Expected, so a
    // history left behind at the end of the list shows up as non-null.
    for (size_t row = 0; row < sc.rows.size() + 2; ++row) {
      auto h = history.Row(static_cast<int>(row));
      const Expected want = row < sc.rows.size() ? sc.rows[row] : Expected{};
      if (want.address.empty()) {
        EXPECT_EQ(h, nullptr) << "row " << row;
        continue;
      }
      ASSERT_NE(h, nullptr) << "row " << row;
      EXPECT_EQ(h->address(), want.address) << "row " << row;
      EXPECT_EQ(h->samples().size(), want.samples) << "row " << row;
      EXPECT_EQ(h->LostCount(), want.lost) << "row " << row;
      EXPECT_FALSE(h->detached()) << "row " << row;
      for (size_t i = 1; i < h->samples().size(); ++i)
        EXPECT_LT(h->samples()[i - 1].steady_ms, h->samples()[i].steady_ms);
    }
    std::vector<std::string> since;
    for (const auto& h : history.SinceClear()) {
      since.push_back(h->address());
      // Deleted rows' samples stay in the total: the hop case sums 2 + 2 + 3 = 7 though only hop1
      // and hop3 are still listed.
      total += h->samples().size();
    }
    EXPECT_EQ(since, sc.since_clear);
    EXPECT_EQ(history.TotalSamples(), total);
  }
}

TEST(RttHistory, AChartsCopyOutlivesItsRowAndSeesItLeave) {
  RttHistory history;
  history.Add(0, "a ", Sample(0, 10));
  history.Add(1, "b ", Sample(0, 10));
  auto a = history.Row(0);
  auto b = history.Row(1);
  const uint64_t before = a->revision();
  history.Add(0, "a ", Sample(1000, 12));
  EXPECT_GT(a->revision(), before);

  history.RowsRemoved(0, 1);
  EXPECT_TRUE(a->detached());
  EXPECT_FALSE(b->detached());
  // Pointer equality: b's history itself moves up to row 0, not a copy of it.
  EXPECT_EQ(history.Row(0), b);
  EXPECT_EQ(a->samples().size(), 2u);  // the last picture stays

  history.Clear();
  EXPECT_TRUE(b->detached());
  // The total drops to 0 although b still holds a sample: a clear stops counting the histories it
  // cuts loose, unlike a row's removal.
  EXPECT_EQ(history.TotalSamples(), 0u);
  EXPECT_EQ(b->samples().size(), 1u);
  // A sample for the old row number after the clear is a new row's, not b's.
  history.Add(0, "b ", Sample(2000, 10));
  // Same address and same row number, yet a new object, because the clear ended b's.
  EXPECT_NE(history.Row(0), b);
  EXPECT_EQ(b->samples().size(), 1u);
}

TEST(RttHistory, BoundedPerRowAndInAll) {
  RttHistory history;
  // One row polled as fast as it goes: the newest samples, no more than its share.
  const size_t n = RttHistory::kMaxSamplesPerRow + 100;
  for (size_t i = 0; i < n; ++i)
    history.Add(0, "fast ", Sample(static_cast<int64_t>(i), static_cast<uint32_t>(i % 500 + 1)));
  auto fast = history.Row(0);
  ASSERT_EQ(fast->samples().size(), RttHistory::kMaxSamplesPerRow);
  EXPECT_EQ(fast->samples().front().steady_ms, 100);
  EXPECT_EQ(fast->samples().back().steady_ms, static_cast<int64_t>(n - 1));

  // A long list polled fast: the oldest samples of all go first, the newest row keeps its own.
  const int rows = 200;
  // Times go on from the first loop, so the samples of `fast` are the oldest of all. The 200 *
  // 2000 = 400000 new ones span 400 s, less than ten minutes, so age drops none of them.
  int64_t t = static_cast<int64_t>(n);
  for (int pass = 0; pass < 2000; ++pass)
    for (int row = 1; row <= rows; ++row) history.Add(row, std::to_string(row), Sample(t++, 30));
  EXPECT_LE(history.TotalSamples(), RttHistory::kMaxSamples);
  EXPECT_EQ(history.Row(rows)->samples().back().steady_ms, t - 1);
  EXPECT_TRUE(fast->samples().empty());
  size_t total = 0;
  for (const auto& h : history.SinceClear()) total += h->samples().size();
  EXPECT_EQ(total, history.TotalSamples());
}

TEST(RttHistory, TheCountsRestartDoesNotRestartTheHistory) {
  // The row's figures restart at 32768 probes, as its cells do; its samples go on.
  RttHistory history;
  RowStatistics figures;
  // Two short of 32768, so three rounds pass the restart and end at 2 instead of 32769.
  figures.replies = figures.probes_sent = 32766;
  // Matches 32766 replies of 40 ms. The average of 40 at the end holds only if the sum restarts
  // together with the replies.
  figures.rtt_sum_ms = 32766u * 40;
  figures.best_ms = 5;
  figures.worst_ms = 900;
  for (int i = 0; i < 3; ++i) {
    figures.CountProbe();
    figures.AddReply(40);
    PollSample s = Sample(i * 1000, 40);
    s.figures = figures;
    history.Add(0, "a ", s);
  }
  auto h = history.Row(0);
  EXPECT_EQ(h->samples().size(), 3u);
  EXPECT_EQ(h->figures().probes_sent, 2u);
  EXPECT_EQ(h->figures().replies, 2u);
  EXPECT_EQ(h->figures().AverageMs(), 40u);
  EXPECT_EQ(h->figures().best_ms, 5u);  // the extremes are not reset
  EXPECT_EQ(h->figures().worst_ms, 900u);
}

}  // namespace
}  // namespace zl

// The polling engine's bookkeeping of one probe: the row's figures taken from the list's rows,
// the reply added (to the jitter and loss runs too) and the poll figures' texts made again; and
// the whole row's cells, as the window's list makes them for its tree with each probe.
#include <benchmark/benchmark.h>

#include <string>

#include "core/result_rows.h"
#include "core/row_cells.h"

namespace {

zl::ListedRow PolledHop() {
  zl::ListedRow listed;
  listed.kind = zl::RowKind::kHop;
  listed.host_name = "core-7.transit.morvane.example";
  listed.address = "203.0.113.17";
  listed.hop = 7;
  listed.polls = {1200, 1234, 12, 140, 48000, {}, {}};
  return listed;
}

void BM_RowStatisticsOneProbe(benchmark::State& state) {
  zl::ResultRows rows;
  rows.Append(PolledHop());
  uint32_t rtt = 20;
  for (auto _ : state) {
    zl::RowStatistics stats = rows.Row(0)->polls;
    stats.CountProbe();
    stats.AddReply(rtt);
    stats.AddOutcome(rtt * 1000);
    rtt = rtt % 120 + 1;
    std::string loss = zl::LossText(stats);
    std::string average = zl::RoundTripText(stats.AverageMs());
    benchmark::DoNotOptimize(stats.PollScore());
    benchmark::DoNotOptimize(loss);
    benchmark::DoNotOptimize(average);
    benchmark::DoNotOptimize(zl::PacketsText(stats));
    benchmark::DoNotOptimize(zl::BestWorstText(stats));
  }
}
BENCHMARK(BM_RowStatisticsOneProbe);

void BM_RowCellsOfAPolledRow(benchmark::State& state) {
  zl::ListedRow row = PolledHop();
  row.last_rtt_ms = 20;
  row.average_ms = 40;
  for (auto _ : state) {
    zl::RowTexts cells = zl::RowCells(row);
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_RowCellsOfAPolledRow);

}  // namespace

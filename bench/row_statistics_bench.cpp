// The polling engine's bookkeeping of one probe: the row's figures read back from its cells,
// the reply added and the cells' texts made again.
#include <benchmark/benchmark.h>

#include <string>

#include "core/row_statistics.h"

namespace {

void BM_RowStatisticsOneProbe(benchmark::State& state) {
  std::string packets = "1234 / 1200";
  std::string best_worst = "12ms / 140ms";
  uint32_t sum = 48000;
  uint32_t rtt = 20;
  for (auto _ : state) {
    zl::RowStatistics stats = zl::RowStatistics::FromCells(packets, best_worst, sum);
    stats.CountProbe();
    stats.AddReply(rtt);
    rtt = rtt % 120 + 1;
    std::string loss = stats.LossText();
    std::string average = std::to_string(stats.AverageMs()) + "ms";
    benchmark::DoNotOptimize(stats.PollScore());
    benchmark::DoNotOptimize(loss);
    benchmark::DoNotOptimize(average);
    benchmark::DoNotOptimize(stats.PacketsText());
    benchmark::DoNotOptimize(stats.BestWorstText());
  }
}
BENCHMARK(BM_RowStatisticsOneProbe);

}  // namespace

// Edit > Copy of a long result list: the text export of 10,000 rows at the default widths.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "core/export_list_text.h"
#include "core/memory_result_list.h"

namespace {

constexpr int kRows = 10000;

// A result list held in memory, as full as polling leaves it.
class MemoryList : public zl::MemoryResultList {
 public:
  explicit MemoryList(int rows) {
    for (int r = 0; r < rows; ++r) {
      zl::ListedRow row;
      row.kind = zl::RowKind::kHop;
      row.host_name = "server-" + std::to_string(r) + ".morvane.example";
      row.address = "203.0.113." + std::to_string(r % 250);
      row.hop = static_cast<uint32_t>(r % 30 + 1);
      row.last_rtt_ms = static_cast<uint32_t>(20 + r % 80);
      row.average_ms = static_cast<uint32_t>(30 + r % 50);
      row.polls = {97, 100, 12, 140, 97u * static_cast<uint32_t>(30 + r % 50), {}, {}};
      AppendRow(row);
    }
    static constexpr std::array<int, 8> kWidths = {160, 110, 120, 70, 70, 50, 80, 100};
    for (int c = 0; c < zl::kResultColumns; ++c) SetColumnWidth(c, kWidths[static_cast<size_t>(c)]);
  }
};

void BM_ExportListText(benchmark::State& state) {
  MemoryList list(kRows);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = zl::ExportListText(list, zl::DialogBaseUnits{});
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["rows"] = kRows;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ExportListText)->Unit(benchmark::kMillisecond);

}  // namespace

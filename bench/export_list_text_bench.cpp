// Edit > Copy of a long result list: the text export of 10,000 rows at the default widths.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "core/export_list_text.h"
#include "core/result_list.h"

namespace {

constexpr int kRows = 10000;

// A result list held in memory, as full as polling leaves it.
class MemoryList : public zl::ResultList {
 public:
  explicit MemoryList(int rows) {
    for (int r = 0; r < rows; ++r) {
      std::string n = std::to_string(r);
      cells_.push_back({"server-" + n + ".morvane.example",
                        "203.0.113." + std::to_string(r % 250) + " ", "Ping Success",
                        std::to_string(20 + r % 80) + "ms", std::to_string(30 + r % 50) + "ms",
                        std::to_string(r % 7) + "%", "100 / 97", "12ms / 140ms"});
    }
  }
  int RowCount() override { return static_cast<int>(cells_.size()); }
  std::string CellText(int row, int column) override {
    const auto& line = cells_[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < line.size() ? line[static_cast<size_t>(column)] : "";
  }
  void SetCellText(int, int, const std::string&) override {}
  int AppendRow(const std::string&, int) override { return -1; }
  int Image(int) override { return 0; }
  uint32_t ItemData(int) override { return 0; }
  void SetImageAndData(int, int, uint32_t) override {}
  zl::RowFigures Figures(int) override { return {}; }
  void SetFigures(int, const zl::RowFigures&) override {}
  void DeleteRow(int) override {}
  void DeleteAllRows() override {}
  int ColumnWidth(int column) override {
    static constexpr std::array<int, 8> kWidths = {160, 110, 120, 70, 70, 50, 80, 100};
    return static_cast<size_t>(column) < kWidths.size() ? kWidths[static_cast<size_t>(column)] : 60;
  }
  void SetColumnWidth(int, int) override {}

 private:
  std::vector<std::vector<std::string>> cells_;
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

// Reading a profile file from bytes in memory: SERVER.CFG with a full list of 2047 entries
// (about 64 KB), parsed, then every entry looked up as the load does.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/profile_file.h"

namespace {

constexpr int kEntries = 2047;

std::string FullServerList() {
  std::string text = "[Servers]\r\n";
  for (int i = 1; i <= kEntries; ++i) {
    text += std::to_string(i) + "=Ember Vale " + std::to_string(i) + " (shard" + std::to_string(i) +
            ".morvane.example),3\r\n";
  }
  return text;
}

void BM_ProfileFileParse(benchmark::State& state) {
  const std::string bytes = FullServerList();
  for (auto _ : state) {
    zl::ProfileFile file = zl::ProfileFile::Parse(bytes);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ProfileFileParse)->Unit(benchmark::kMicrosecond);

void BM_ProfileFileParseAndReadAll(benchmark::State& state) {
  const std::string bytes = FullServerList();
  for (auto _ : state) {
    zl::ProfileFile file = zl::ProfileFile::Parse(bytes);
    size_t total = 0;
    for (int i = 1; i <= kEntries; ++i) total += file.Get("servers", std::to_string(i)).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ProfileFileParseAndReadAll)->Unit(benchmark::kMicrosecond);

}  // namespace

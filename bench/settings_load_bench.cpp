// Loading the settings with a full server list: SERVER.CFG with 2047 entries (about 64 KB) and
// a ZEPHLINK.INI with ten hosts, read from disk as at start-up.
#include <benchmark/benchmark.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/settings_store.h"

namespace {

// The drop-down's part in a load: entries and an exact search that ignores letter case.
class ListCombo : public zl::HostCombo {
 public:
  int Count() override { return static_cast<int>(entries_.size()); }
  zl::HostEntry Entry(int index) override { return entries_[static_cast<size_t>(index)]; }
  // Scans from the front, so of entries that differ only in letter case the lowest index is
  // returned, and -1 when none matches.
  int FindExact(const std::string& text) override {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (strcasecmp(entries_[i].text.c_str(), text.c_str()) == 0) return static_cast<int>(i);
    return -1;
  }
  int Add(const std::string& text, uint32_t data) override {
    entries_.push_back({text, data});
    return Count() - 1;
  }
  // The index may run from 0 to Count(); at Count() the entry goes last, and those from the index
  // on move up by one.
  void Insert(int index, const std::string& text, uint32_t data) override {
    entries_.insert(entries_.begin() + index, zl::HostEntry{text, data});
  }
  void Delete(int index) override { entries_.erase(entries_.begin() + index); }
  // The selection goes with the entries, since no index is valid in an empty list.
  void Reset() override {
    entries_.clear();
    current_ = -1;
  }
  int CurrentSelection() override { return current_; }
  void SetCurrentSelection(int index) override { current_ = index; }
  std::string EditText() override { return ""; }

 private:
  std::vector<zl::HostEntry> entries_;
  int current_ = -1;
};

void BM_LoadSettingsWithFullServerList(benchmark::State& state) {
  // The process id in the name keeps the files of two runs at once apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zl-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const zl::DataFiles files{(dir / "ZEPHLINK.INI").string(), (dir / "SERVER.CFG").string()};
  {
    // Both streams live only in this block: their closing at its end writes out what they still
    // buffer, before the size is taken and the loads read the files.
    std::ofstream servers(files.server_file, std::ios::binary);
    servers << "[GameServers]\r\n";
    // The number after the comma cycles from -12 to 12: entry 0 gets -12, entry 30 gets 30 % 25 -
    // 12 = -7.
    for (int n = 0; n < 2047; ++n)
      servers << n << "=Server Number " << n << " (servernumber" << n << ".morvane.example),"
              << (n % 25) - 12 << "\r\n";
    std::ofstream settings(files.settings_file, std::ios::binary);
    settings << "[Hosts]\r\n";
    for (int n = 0; n < 10; ++n) settings << n << "=host" << n << ".example\r\n";
    settings << "[Options]\r\nMaxTimeout=1500\r\nCurrentSelection=host3.example\r\n";
  }
  const auto bytes = std::filesystem::file_size(files.server_file);
  for (auto _ : state) {
    // Made anew for each load, so that none finds the entries of the one before; making and
    // destroying them is timed too.
    ListCombo combo;
    zl::ProbeSettings settings;
    std::atomic<uint16_t> advanced{0};
    zl::LoadSettings(files, combo, settings, advanced);
    // 2047 servers and 10 hosts make 2057. An error ends the loop without leaving the function, so
    // the folder is still removed below.
    if (combo.Count() != 2057) state.SkipWithError("not every entry loaded");
    benchmark::DoNotOptimize(combo);
  }
  state.counters["server_file_bytes"] = static_cast<double>(bytes);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadSettingsWithFullServerList)->Unit(benchmark::kMillisecond);

}  // namespace

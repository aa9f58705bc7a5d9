// Saving the support desk's report of a watched 30-hop route from the window: how long the
// record's read, the page and the file take for the last 30 minutes, hour and 24 hours of a
// route probed once a second. This is the work the window hands to a thread of its own rather
// than wait for; the figures say why. ZL_ROUTE_BENCH_RECORD names a record to take as it is
// (the route bench's week), else a day of one is made first (a minute or so).
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "evidence/ui/report_saver.h"
#include "record/record_store.h"
#include "record/record_tiers.h"
#include "record/sample_sink.h"

namespace {

using namespace zl;

constexpr int kHops = 30;
constexpr char kEntry[] = "Iron Coast (ironcoast.morvane.example)";
constexpr char kTarget[] = "ironcoast.morvane.example";

// A day of the route up to now, every hop once a second, written ten minutes at a time: each
// hop a few milliseconds further than the one before, hop 7 losing one answer in five (a
// router that rate-limits them), the hops from 20 on one in a hundred.
std::string MakeDay(const std::string& folder, int64_t now) {
  const std::string file = folder + "/record.sqlite";
  const int64_t from = now - kDayMs;
  RecordStore store(file);
  store.Open(from);
  store.Write({PollingMark{from, true}}, from);
  std::vector<RecordEvent> batch;
  uint32_t n = 0;
  constexpr int64_t kBatchMs = 10 * kMinuteMs;
  for (int64_t part = from; part < now; part += kBatchMs) {
    batch.clear();
    for (int64_t t = part; t < part + kBatchMs && t < now; t += 1000, ++n) {
      for (int hop = 1; hop <= kHops; ++hop) {
        RecordSample s;
        s.time_ms = t;
        s.host = hop == kHops ? kTarget : "core" + std::to_string(hop) + ".example";
        s.address = "198.51.100." + std::to_string(100 + hop);
        s.hop = hop;
        s.entry = kEntry;
        s.target = kTarget;
        if ((hop == 7 && n % 5 == 0) || (hop >= 20 && (n + hop) % 100 == 0))
          s.status = 11010;
        else
          s.rtt_us = 1000 * hop + ((n + hop) * 7919) % 3000;
        batch.push_back(std::move(s));
      }
    }
    store.Write(batch, part + kBatchMs - 1);
  }
  store.Close(now);
  return file;
}

long PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main() {
  const int64_t now = UtcNowMs();
  std::string folder = (std::filesystem::temp_directory_path() / "zl-report-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  std::string record;
  if (const char* kept = getenv("ZL_ROUTE_BENCH_RECORD"); kept && std::filesystem::exists(kept)) {
    record = kept;
  } else {
    const auto made = std::chrono::steady_clock::now();
    record = MakeDay(folder, now);
    std::fprintf(stderr, "the record: %lld ms to make, %lld MB\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - made)
                                            .count()),
                 static_cast<long long>(std::filesystem::file_size(record) >> 20));
  }
  std::printf("%-10s %10s %10s %12s\n", "span", "ms", "page KB", "peak RSS MB");
  for (const auto& [name, span_ms] :
       {std::pair{"30 min", 30 * kMinuteMs}, std::pair{"1 h", 60 * kMinuteMs},
        std::pair{"24 h", kDayMs}}) {
    ReportSaveJob job;
    job.record.file = record;
    job.request = {kTarget, TimeSpan{now - span_ms, now + 1}, ReportVersion()};
    const std::string out = folder + "/report.html";
    const auto start = std::chrono::steady_clock::now();
    const ReportSaveOutcome outcome = SaveEvidenceReport(job, out, now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    if (!outcome.saved()) {
      std::fprintf(stderr, "not saved: %s\n", outcome.error.c_str());
      return 1;
    }
    std::printf("%-10s %10lld %10lld %12ld%s\n", name, static_cast<long long>(ms),
                static_cast<long long>(std::filesystem::file_size(out) >> 10), PeakRssMb(),
                outcome.empty ? "  (nothing recorded)" : "");
  }
  std::filesystem::remove_all(folder);
  return 0;
}

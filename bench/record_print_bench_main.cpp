// `zephlink --record` of a large record: the peak memory (RSS) and the time of printing a
// month of a route polled every second, as text, --summary, JSON and CSV. The record is made
// here as the program leaves it after 30 days (raw probes for the last 48 hours, 1-minute
// summaries for the 7 days, 15-minute ones before), written straight into the schema for speed.
// Each print runs in a process of its own (this program again, with --print), so that its peak
// memory is its own; its output goes to a pipe that this process reads and counts.
//
// Usage: zl_record_print_bench [HOPS [FOLDER]]   (20 hops by default: a file of about 160 MB;
// with FOLDER, the record is made there and kept, to try other programs on it)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "record/interval_summary.h"
#include "record/record_schema.h"
#include "record/record_tiers.h"
#include "record/sample_sink.h"
#include "record/sqlite_handle.h"
#include "record/summary_row.h"
#include "report/record_command.h"
#include "report/terminal_output.h"

namespace {

using namespace zl;

constexpr const char* kHost = "route.zlab.example";

// A round trip that wanders through the day, with a spike now and then: every value differs.
uint32_t RoundTrip(int64_t t, int hop) {
  const uint64_t x = static_cast<uint64_t>(t) * 2654435761u + static_cast<uint64_t>(hop) * 97;
  return 1000 * static_cast<uint32_t>(hop + 5) + static_cast<uint32_t>(x % 4000) +
         ((x >> 20) % 500 == 0 ? 80'000 : 0);
}

bool Lost(int64_t t, int hop) { return (static_cast<uint64_t>(t / 1000) * 31 + hop) % 97 == 0; }

bool MakeRecord(const std::string& path, int hops, int64_t now) {
  SqliteConnection db;
  if (db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) != SQLITE_OK) return false;
  db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF");
  if (db.Exec(kRecordSchemaSql) != SQLITE_OK) return false;
  db.Exec(("PRAGMA application_id=" + std::to_string(kRecordApplicationId) +
           "; PRAGMA user_version=" + std::to_string(kRecordSchemaVersion))
              .c_str());
  db.Exec("BEGIN");
  const int64_t start = now - 30 * kDayMs;
  {
    SqliteStatement span(db.get(), "INSERT INTO span(start, end) VALUES(?, ?)");
    span.Bind(1, start);
    span.Bind(2, now);
    span.Step();
  }
  SqliteStatement series(db.get(), "INSERT INTO series(host, address, hop) VALUES(?, ?, ?)");
  SqliteStatement sample(db.get(),
                         "INSERT INTO sample(series, t, n, rtt_us, status) VALUES(?, ?, 0, ?, ?)");
  std::string figures;
  for (int i = 0; i < kSummaryFigureCount; ++i) figures += ", ?";
  SqliteStatement summary(db.get(), std::string("INSERT INTO summary(series, length_ms, start, ") +
                                        kSummaryFigureColumns + ") VALUES(?, ?, ?" + figures + ")");
  const int64_t raw_from = now - kRawKeepMs;
  const int64_t minute_from = now - 7 * kDayMs;
  for (int hop = 1; hop <= hops; ++hop) {
    series.BindBlob(1, kHost);
    series.BindBlob(2, "198.51.100." + std::to_string(hop));
    series.Bind(3, hop);
    series.Step();
    series.Reset();
    const int64_t id = sqlite3_last_insert_rowid(db.get());
    // Summaries before the raw probes: 15-minute ones, then 1-minute ones.
    for (int64_t t = start; t < raw_from;) {
      const int64_t length = t < minute_from ? 15 * kMinuteMs : kMinuteMs;
      std::vector<std::optional<uint32_t>> probes;
      for (int64_t p = t; p < t + length; p += 1000)
        probes.push_back(Lost(p, hop) ? std::nullopt : std::optional<uint32_t>(RoundTrip(p, hop)));
      const IntervalSummary s = SummarizeInterval(t, length, probes);
      summary.Bind(1, id);
      summary.Bind(2, length);
      summary.Bind(3, t);
      BindSummaryFigures(summary, 4, s);
      summary.Step();
      summary.Reset();
      t += length;
    }
    for (int64_t t = raw_from; t < now; t += 1000) {
      sample.Bind(1, id);
      sample.Bind(2, t);
      if (Lost(t, hop))
        sample.BindNull(3);
      else
        sample.Bind(3, int64_t{RoundTrip(t, hop)});
      sample.Bind(4, Lost(t, hop) ? 11010 : 0);
      sample.Step();
      sample.Reset();
    }
  }
  if (db.Exec("COMMIT") != SQLITE_OK) return false;
  db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  return true;
}

int Print(const std::string& path, int64_t now, std::vector<std::string> args) {
  IgnoreBrokenPipe();
  const CommandLine line = ParseCommandLine(args);
  if (line.mode != CommandLine::Mode::kRecord) return 2;
  return RunRecord(line, path, now);
}

struct Run {
  int status = -1;
  double seconds = 0;
  long peak_kb = 0;
  uint64_t bytes = 0;
};

Run Measure(const std::string& self, const std::string& path, int64_t now,
            const std::vector<std::string>& args) {
  int out[2];
  Run run;
  if (pipe(out) != 0) return run;
  const auto began = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<std::string> words = {self, "--print", path, std::to_string(now)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[1 << 16];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) run.bytes += static_cast<uint64_t>(got);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_kb = usage.ru_maxrss;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--print")
    return Print(argv[2], std::stoll(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
  const int hops = argc >= 2 ? std::atoi(argv[1]) : 20;
  char scratch[] = "/tmp/zl-record-print-XXXXXX";
  const bool keep = argc >= 3;
  const std::string folder =
      keep ? std::string(argv[2]) : std::string(mkdtemp(scratch) ? scratch : "");
  if (folder.empty()) return 1;
  const std::string path = std::string(folder) + "/record.sqlite";
  const int64_t now = UtcNowMs() / 1000 * 1000;
  const auto made = std::chrono::steady_clock::now();
  if (!MakeRecord(path, hops, now)) {
    std::fprintf(stderr, "could not make the record in %s\n", folder.c_str());
    return 1;
  }
  struct stat st {};
  stat(path.c_str(), &st);
  std::printf("record: %d hops polled every second for 30 days, %.1f MB, made in %.1f s\n", hops,
              st.st_size / 1048576.0,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count());
  std::printf("%-34s %8s %10s %12s %7s\n", "zephlink --record HOST", "time s", "peak MB",
              "output MB", "status");
  const std::vector<std::vector<std::string>> cases = {
      {"--since", "30d"},         {"--since", "30d", "--summary"}, {"--since", "30d", "--json"},
      {"--since", "7d", "--csv"}, {"--since", "30d", "--csv"},     {"--since", "1h"},
  };
  for (const auto& options : cases) {
    std::vector<std::string> args = {"--record", kHost};
    args.insert(args.end(), options.begin(), options.end());
    const Run run = Measure("/proc/self/exe", path, now, args);
    std::string shown;
    for (const auto& o : options) shown += o + " ";
    std::printf("%-34s %8.2f %10.1f %12.1f %7d\n", shown.c_str(), run.seconds, run.peak_kb / 1024.0,
                run.bytes / 1048576.0, run.status);
  }
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}

// The record: how fast the writer takes samples (and a backlog held through a pause), how large
// the file grows for a week of one host polled once a second and for a day of 30 hops polled with
// no pause, and how long the range a chart of seven days needs takes to read. Sizes are reported as
// counters (MB).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "record/record_reader.h"
#include "record/record_store.h"
#include "record/recorder.h"
#include "record/sqlite_handle.h"

namespace {

using namespace zl;

constexpr int64_t kStart = 1'700'000'000'000 - 1'700'000'000'000 % kDayMs;

std::string ScratchFolder() {
  std::string name = (std::filesystem::temp_directory_path() / "zl-record-bench-XXXXXX").string();
  return mkdtemp(name.data()) ? name : std::string("/tmp");
}

double FileMegabytes(const std::string& path) {
  struct stat st {};
  int64_t bytes = 0;
  for (const char* suffix : {"", "-wal"})
    if (stat((path + suffix).c_str(), &st) == 0) bytes += st.st_size;
  return bytes / 1048576.0;
}

RecordSample Probe(int64_t t, const std::string& host, int hop, uint32_t rtt_us, bool lost) {
  RecordSample s;
  s.time_ms = t;
  s.host = host;
  s.address = "198.51.100." + std::to_string(hop + 1);
  s.hop = hop;
  if (lost)
    s.status = 11010;
  else
    s.rtt_us = rtt_us;
  return s;
}

// Samples handed to the recorder as fast as the caller can, then flushed: samples written a
// second by the writer thread, hand-over included.
void BM_RecorderThroughput(benchmark::State& state) {
  const std::string folder = ScratchFolder();
  const int64_t now = UtcNowMs();
  std::vector<RecordSample> samples;
  for (int i = 0; i < 200'000; ++i)
    samples.push_back(Probe(now - 200'000 + i, "localhost", i % 30 + 1, 30 + i % 97, i % 50 == 0));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder + "/record.sqlite");
    std::filesystem::remove_all(folder + "/record.sqlite-wal");
    std::filesystem::remove_all(folder + "/record.sqlite-shm");
    {
      RecorderOptions options;
      options.path = folder + "/record.sqlite";
      Recorder recorder(options);
      recorder.Flush();
      state.ResumeTiming();
      for (const RecordSample& s : samples) recorder.AddSample(s);
      recorder.Flush();
      state.PauseTiming();
      if (recorder.WrittenSamples() != samples.size()) state.SkipWithError("samples lost");
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecorderThroughput)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same probes written by plain SQLite, as a yardstick for the recorder: one prepared insert
// per row into the record's sample table (clustered:1: as it is now, clustered by series and
// time; 0: as version 2 had it, a row id table and its index), a transaction per 4096 rows, the
// record's journal and sync settings, a fresh file; no series lookup, no summaries, no upkeep.
// vacuum:1 makes the file as the record does, with incremental auto-vacuum, whose map of the
// pages SQLite keeps up to date as the table grows.
void BM_PlainSqliteInsert(benchmark::State& state) {
  const std::string folder = ScratchFolder();
  const bool clustered = state.range(0) != 0;
  const bool vacuum = state.range(1) != 0;
  const int64_t now = UtcNowMs();
  struct Row {
    int64_t series, t;
    std::optional<uint32_t> rtt_us;
    uint32_t status;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 200'000; ++i) {
    const bool lost = i % 50 == 0;
    rows.push_back({i % 30 + 1, now - 200'000 + i,
                    lost ? std::nullopt : std::optional(30u + i % 97), lost ? 11010u : 0u});
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = folder + "/plain.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    {
      SqliteConnection db;
      db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      if (vacuum) db.Exec("PRAGMA auto_vacuum=INCREMENTAL");
      db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
      db.Exec(clustered ? "CREATE TABLE sample(series INTEGER NOT NULL, t INTEGER NOT NULL, n "
                          "INTEGER NOT NULL, rtt_us INTEGER, status INTEGER NOT NULL, PRIMARY "
                          "KEY(series, t, n)) WITHOUT ROWID"
                        : "CREATE TABLE sample(id INTEGER PRIMARY KEY, series INTEGER NOT NULL, t "
                          "INTEGER NOT NULL, rtt_us INTEGER, status INTEGER NOT NULL); CREATE "
                          "INDEX sample_by_series ON sample(series, t, rtt_us, status)");
      SqliteStatement insert(db.get(), clustered ? "INSERT INTO sample(series, t, n, rtt_us, "
                                                   "status) VALUES(?,?,0,?,?)"
                                                 : "INSERT INTO sample(series, t, rtt_us, status) "
                                                   "VALUES(?,?,?,?)");
      state.ResumeTiming();
      for (size_t i = 0; i < rows.size(); ++i) {
        if (i % 4096 == 0) db.Exec("BEGIN IMMEDIATE");
        insert.Bind(1, rows[i].series);
        insert.Bind(2, rows[i].t);
        insert.Bind(3, rows[i].rtt_us ? std::optional<int64_t>(*rows[i].rtt_us) : std::nullopt);
        insert.Bind(4, int64_t{rows[i].status});
        if (RunToEnd(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        if (i % 4096 == 4095 || i + 1 == rows.size()) db.Exec("COMMIT");
      }
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PlainSqliteInsert)
    ->ArgNames({"clustered", "vacuum"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// What a raw probe costs on disk: a million probes of 30 hops at 100 a second (under three
// hours, all raw), written as the recorder writes them, the file closed (its log checkpointed
// into it); the file's bytes and the sample table's own (with its index, where it has one) per
// probe.
void BM_RecordBytesPerSample(benchmark::State& state) {
  constexpr int kSamples = 1'000'000;
  double file_bytes = 0, table_bytes = 0;
  for (auto _ : state) {
    const std::string folder = ScratchFolder();
    const std::string path = folder + "/record.sqlite";
    const int64_t from = UtcNowMs() - kSamples * 10LL;
    {
      RecordStore store(path);
      store.Open(from);
      std::vector<RecordEvent> batch;
      for (int i = 0; i < kSamples; ++i) {
        const int hop = i % 30 + 1;
        const uint32_t rtt = 1000 * (hop + 5) + (static_cast<uint32_t>(i) * 7919u) % 3000;
        batch.push_back(Probe(from + i * 10LL, "game.example", hop, rtt, i % 100 == 0));
        if (batch.size() == kMaxBatchEvents || i + 1 == kSamples) {
          store.Write(batch, from + i * 10LL);
          batch.clear();
        }
      }
      store.Close(from + kSamples * 10LL);
    }
    state.PauseTiming();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) file_bytes = static_cast<double>(st.st_size) / kSamples;
    SqliteConnection db;
    if (db.Open(path, SQLITE_OPEN_READONLY) == SQLITE_OK) {
      if (const auto bytes = db.QueryInt(
              "SELECT sum(pgsize) FROM dbstat WHERE name IN ('sample', 'sample_by_series')"))
        table_bytes = static_cast<double>(*bytes) / kSamples;
    }
    db.Close();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  state.counters["file_bytes_per_sample"] = file_bytes;
  state.counters["sample_bytes_per_sample"] = table_bytes;
}
BENCHMARK(BM_RecordBytesPerSample)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Simulated polling written as the recorder writes it: a batch a second.
void Simulate(RecordStore& store, int64_t from, int64_t to, int hops, int probes_a_second) {
  std::vector<RecordEvent> batch;
  store.Write({PollingMark{from, true}}, from);
  uint32_t n = 0;
  for (int64_t second = from; second < to; second += 1000) {
    batch.clear();
    for (int p = 0; p < probes_a_second; ++p, ++n) {
      const int hop = hops == 1 ? 0 : static_cast<int>(n % hops) + 1;
      // Round trips that wander like a real link's: a base per hop, jitter, now and then a
      // spike, one probe in a hundred lost.
      const uint32_t rtt = 1000 * (hop + 5) + (n * 7919) % 3000 + ((n % 600) == 0 ? 80000 : 0);
      batch.push_back(
          Probe(second + p * 1000 / probes_a_second, "game.example", hop, rtt, n % 100 == 0));
    }
    store.Write(batch, second + 999);
  }
  store.Close(to);
}

const std::string& WeekOfOneHost() {
  static const std::string path = [] {
    const std::string file = ScratchFolder() + "/record.sqlite";
    RecordStore store(file);
    store.Open(kStart);
    Simulate(store, kStart, kStart + 7 * kDayMs, 1, 1);
    return file;
  }();
  return path;
}

void BM_RecordSizeWeekOneHostEverySecond(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WeekOfOneHost());
  state.counters["MB"] = FileMegabytes(WeekOfOneHost());
}
BENCHMARK(BM_RecordSizeWeekOneHostEverySecond)->Unit(benchmark::kSecond)->Iterations(1);

// 30 hops polled with no pause: the engine probes one row after the other, so the rate is one
// over the mean round trip; 100 probes a second is a route whose hops answer in 10 ms on
// average. The cap holds the file whatever the rate.
void BM_RecordSizeDayOf30HopsWithNoPause(benchmark::State& state) {
  const std::string file = ScratchFolder() + "/record.sqlite";
  for (auto _ : state) {
    RecordStore store(file);
    store.Open(kStart);
    Simulate(store, kStart, kStart + kDayMs, 30, static_cast<int>(state.range(0)));
  }
  state.counters["MB"] = FileMegabytes(file);
  state.counters["cap_MB"] = kDefaultSizeCapBytes / 1048576.0;
  // How far back the raw samples still reach at the day's end.
  SqliteConnection db;
  if (db.Open(file, SQLITE_OPEN_READONLY) == SQLITE_OK) {
    const auto oldest = db.QueryInt("SELECT min(t) FROM sample");
    if (oldest) state.counters["raw_hours"] = (kStart + kDayMs - *oldest) / double(kHourMs);
  }
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}
BENCHMARK(BM_RecordSizeDayOf30HopsWithNoPause)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1);

// What a recorder held through a pause (its bound, 262144 samples: a quarter hour of 30 hops at
// about 290 probes a second) written when the pause ends, in the recorder's batches, all after
// their intervals ended. in_one_go:1 is the recorder's way, the summaries with the last batch;
// 0 writes each batch as a write of its own, so the summaries made after the first wait their
// grace for the rest. Either way each interval's samples are read once or twice, not once a
// batch (which took twice as long as in_one_go:1 for this backlog, and grew with its square).
void BM_RecordLateBacklog(benchmark::State& state) {
  constexpr size_t kHeld = 1 << 18;
  const int64_t from = kStart;
  std::vector<RecordEvent> held;
  for (size_t i = 0; i < kHeld; ++i) {
    const int hop = static_cast<int>(i % 30) + 1;
    const int64_t t = from + static_cast<int64_t>(i) * 15 * kMinuteMs / kHeld;
    held.push_back(
        Probe(t, "game.example", hop, 1000 * (hop + 5) + (i * 7919) % 3000, i % 100 == 0));
  }
  const int64_t now = from + 16 * kMinuteMs;
  const bool once = state.range(0) != 0;
  const std::string folder = ScratchFolder();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder + "/record.sqlite");
    std::filesystem::remove_all(folder + "/record.sqlite-wal");
    std::filesystem::remove_all(folder + "/record.sqlite-shm");
    RecordStore store(folder + "/record.sqlite");
    store.Open(now);
    state.ResumeTiming();
    for (size_t begin = 0; begin < held.size(); begin += kMaxBatchEvents) {
      const size_t end = std::min(held.size(), begin + kMaxBatchEvents);
      const std::vector<RecordEvent> batch(held.begin() + begin, held.begin() + end);
      if (store.Write(batch, now, once && end < held.size()) != RecordStatus::kRecording)
        state.SkipWithError("not written");
    }
    state.PauseTiming();
    store.Close(now);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(held.size()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordLateBacklog)
    ->ArgName("in_one_go")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// What a chart of the last seven days of the week's host reads (summaries alone), and what
// CSV of the same range reads (raw samples of the last 48 hours, summaries before them).
void BM_RecordQuerySevenDays(benchmark::State& state) {
  const std::string& file = WeekOfOneHost();
  RecordReader reader;
  if (reader.Open(file, RecordReadMode::kBesideWriter) != RecordOpenResult::kOk) {
    state.SkipWithError("no record");
    return;
  }
  const auto detail = state.range(0) ? RangeDetail::kFinest : RangeDetail::kSummaries;
  size_t points = 0;
  for (auto _ : state) {
    const auto range =
        reader.Range("game.example", kStart + 7 * kDayMs - 7 * kDayMs, kStart + 7 * kDayMs, detail);
    points = range ? range->samples.size() + range->summaries.size() : 0;
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_RecordQuerySevenDays)
    ->ArgName("finest")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// A host traced and polled on 100 days, each by a program started afresh (a run of its own,
// 30 hops, an hour of probes a minute): 3000 series. What finding the host among them and the
// Host list cost, where the record keeps a series for each run.
void BM_RecordFindAmongRuns(benchmark::State& state) {
  static const std::string file = [] {
    const std::string path = ScratchFolder() + "/record.sqlite";
    for (int day = 0; day < 100; ++day) {
      RecordStore store(path, RecordStoreOptions{.keep_days = 365, .run = 1000 + day});
      const int64_t from = kStart + day * kDayMs;
      store.Open(from);
      std::vector<RecordEvent> events;
      for (int64_t t = from; t < from + kHourMs; t += kMinuteMs)
        for (int hop = 1; hop <= 30; ++hop) {
          RecordSample s = Probe(t, "hop" + std::to_string(hop) + ".example", hop, 20000, false);
          s.entry = "Iron Coast (ironcoast.morvane.example)";
          s.target = "ironcoast.morvane.example";
          if (hop == 30) s.host = "gs1.servers.zlab.example";
          events.push_back(std::move(s));
        }
      store.Write(events, from + kHourMs);
      store.Close(from + kHourMs);
    }
    return path;
  }();
  RecordReader reader;
  if (reader.Open(file, RecordReadMode::kBesideWriter) != RecordOpenResult::kOk) {
    state.SkipWithError("no record");
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    if (state.range(0)) {
      const auto hosts = reader.Hosts();
      found = hosts ? hosts->size() : 0;
    } else {
      const auto range = reader.Range("GS1.servers.zlab.example", kStart, kStart + 100 * kDayMs,
                                      RangeDetail::kSummaries);
      found = range ? range->series.size() : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_RecordFindAmongRuns)->ArgName("hosts")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The Latency History window over the record: how long choosing a range of a week takes, from
// the choice to the painted chart (the record read, shaped and drawn), for one host polled once a
// second for the week up to now. On the offscreen platform, so it runs without a display.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDateTime>
#include <filesystem>
#include <string>
#include <vector>

#include "history/ui/latency_history_window.h"
#include "record/record_store.h"
#include "record/record_tiers.h"

namespace {

using namespace zl;

std::string ScratchFolder() {
  std::string name = (std::filesystem::temp_directory_path() / "zl-chart-bench-XXXXXX").string();
  return mkdtemp(name.data()) ? name : std::string("/tmp");
}

// A week of one host up to now, a probe a second, written a minute at a time: round trips that
// wander like a real link's, an evening-like bump every day, one probe in a hundred lost.
const std::string& WeekUpToNow() {
  static const std::string path = [] {
    const std::string file = ScratchFolder() + "/record.sqlite";
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const int64_t from = now - 7 * kDayMs;
    RecordStore store(file);
    store.Open(from);
    store.Write({PollingMark{from, true}}, from);
    std::vector<RecordEvent> batch;
    uint32_t n = 0;
    for (int64_t minute = from; minute < now; minute += kMinuteMs) {
      batch.clear();
      for (int64_t t = minute; t < minute + kMinuteMs && t < now; t += 1000, ++n) {
        RecordSample s;
        s.time_ms = t;
        s.host = "game.example";
        s.address = "203.0.113.9";
        const bool evening = (t / kHourMs) % 24 >= 18 && (t / kHourMs) % 24 < 22;
        if (n % 100 == 0)
          s.status = 11010;
        else
          s.rtt_us = 20'000 + (n * 7919) % 6000 + (evening ? 40'000 : 0) +
                     ((n % 600) == 0 ? 80'000 : 0);
        batch.push_back(std::move(s));
      }
      store.Write(batch, minute + kMinuteMs - 1);
    }
    store.Close(now);
    return file;
  }();
  return path;
}

void BM_ChartWeekRange(benchmark::State& state) {
  const std::string& file = WeekUpToNow();
  LatencyHistoryWindow window(QStringLiteral("game.example"), {}, nullptr);
  window.resize(900, 520);
  window.show();
  window.ShowRecord(file, "game.example", false);
  QApplication::processEvents();
  int intervals = 0;
  for (auto _ : state) {
    // From another range, so each choice reads and draws the week afresh.
    window.SetRange(LatencyHistoryWindow::Range::kHour);
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
    window.SetRange(LatencyHistoryWindow::Range::kWeek);
    const QImage painted = window.ChartImage();
    benchmark::DoNotOptimize(painted.constBits());
    intervals = static_cast<int>(window.RecordShown().intervals.size());
  }
  state.counters["intervals"] = intervals;
  state.counters["bound_ms"] = 150;
}
BENCHMARK(BM_ChartWeekRange)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(std::filesystem::path(WeekUpToNow()).parent_path());
  return 0;
}

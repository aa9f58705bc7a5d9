// The Latency History's Route view over the record: how long choosing a range of a 30-hop route
// takes, from the choice to the painted lanes (the record read, every hop shaped and drawn), for
// a route watched once a second up to now: 24 hours, and 7 days; and how long a step of the time
// cursor takes to fill the table of every hop; and the support desk's report of the day, off the
// window's thread and on it. On the offscreen platform, so it runs without a
// display.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTableWidget>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "evidence/evidence_from_file.h"
#include "evidence/evidence_html.h"
#include "history/ui/latency_history_window.h"
#include "history/ui/route_history_view.h"
#include "record/record_store.h"
#include "record/record_tiers.h"

namespace {

using namespace zl;

constexpr int kHops = 30;
constexpr char kEntry[] = "Iron Coast (ironcoast.morvane.example)";
constexpr char kTarget[] = "ironcoast.morvane.example";

std::string ScratchFolder() {
  std::string name = (std::filesystem::temp_directory_path() / "zl-route-bench-XXXXXX").string();
  return mkdtemp(name.data()) ? name : std::string("/tmp");
}

// A week of a 30-hop route up to now, every hop probed once a second, written ten minutes at a
// time: each hop a few milliseconds further than the one before, wandering like a real link's,
// one hop that loses one probe in five of its own answers (a router that rate-limits them), the
// last hops losing one probe in a hundred from hop 20 on.
// ZL_ROUTE_BENCH_RECORD names a file to make it in and keep (or to take as it is, when it is
// there): making it takes minutes.
const char* KeptRecord() { return getenv("ZL_ROUTE_BENCH_RECORD"); }

const std::string& RouteWeekUpToNow() {
  static const std::string path = [] {
    if (KeptRecord() && std::filesystem::exists(KeptRecord())) return std::string(KeptRecord());
    QElapsedTimer made;
    made.start();
    const std::string file =
        KeptRecord() ? std::string(KeptRecord()) : ScratchFolder() + "/record.sqlite";
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const int64_t from = now - 7 * kDayMs;
    RecordStore store(file);
    store.Open(from);
    store.Write({PollingMark{from, true}}, from);
    std::vector<std::string> hosts, addresses;
    for (int hop = 1; hop <= kHops; ++hop) {
      hosts.push_back(hop == kHops ? kTarget : "core" + std::to_string(hop) + ".example");
      addresses.push_back("198.51.100." + std::to_string(100 + hop));
    }
    std::vector<RecordEvent> batch;
    uint32_t n = 0;
    constexpr int64_t kBatchMs = 10 * kMinuteMs;
    for (int64_t part = from; part < now; part += kBatchMs) {
      batch.clear();
      for (int64_t t = part; t < part + kBatchMs && t < now; t += 1000, ++n) {
        for (int hop = 1; hop <= kHops; ++hop) {
          RecordSample s;
          s.time_ms = t;
          s.host = hosts[hop - 1];
          s.address = addresses[hop - 1];
          s.hop = hop;
          s.entry = kEntry;
          s.target = kTarget;
          const bool lost = (hop == 7 && n % 5 == 0) || (hop >= 20 && (n + hop) % 100 == 0);
          if (lost)
            s.status = 11010;
          else
            s.rtt_us = 1000 * hop + ((n + hop) * 7919) % 3000;
          batch.push_back(std::move(s));
        }
      }
      store.Write(batch, part + kBatchMs - 1);
    }
    store.Close(now);
    std::fprintf(stderr, "the record: %lld ms to make, %lld MB\n",
                 static_cast<long long>(made.elapsed()),
                 static_cast<long long>(std::filesystem::file_size(file) >> 20));
    return file;
  }();
  return path;
}

// One window for every run: the route shown, 1280 x 800 as the smallest screen it is made for.
LatencyHistoryWindow& RouteWindow() {
  static LatencyHistoryWindow* window = [] {
    auto* w = new LatencyHistoryWindow(QStringLiteral("Iron Coast"), {}, nullptr);
    w->resize(1280, 760);
    w->show();
    w->ShowRoute(RouteWeekUpToNow(), kTarget);
    QApplication::processEvents();
    return w;
  }();
  return *window;
}

void ChooseRange(benchmark::State& state, LatencyHistoryWindow::Range range, int bound_ms) {
  LatencyHistoryWindow& window = RouteWindow();
  int intervals = 0;
  for (auto _ : state) {
    // From another range, so each choice reads and draws the span afresh.
    window.SetRange(LatencyHistoryWindow::Range::kHour);
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
    window.SetRange(range);
    const QImage painted = window.ChartImage();
    benchmark::DoNotOptimize(painted.constBits());
    intervals = window.Route()->Chart().intervals;
  }
  state.counters["hops"] = static_cast<double>(window.Route()->Chart().lanes.size());
  state.counters["intervals"] = intervals;
  state.counters["bound_ms"] = bound_ms;
}

void BM_RouteDayRange(benchmark::State& state) {
  ChooseRange(state, LatencyHistoryWindow::Range::kDay, 250);
}
BENCHMARK(BM_RouteDayRange)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_RouteWeekRange(benchmark::State& state) {
  ChooseRange(state, LatencyHistoryWindow::Range::kWeek, 400);
}
BENCHMARK(BM_RouteWeekRange)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// A step of the cursor by the arrow key: the table of every hop filled, the lanes repainted.
void BM_RouteCursorStep(benchmark::State& state) {
  LatencyHistoryWindow& window = RouteWindow();
  window.SetRange(LatencyHistoryWindow::Range::kDay);
  RouteHistoryView* view = window.Route();
  view->SetCursorInterval(0);
  int step = 1;
  for (auto _ : state) {
    if (view->CursorInterval() == view->Chart().intervals - 1) step = -1;
    if (view->CursorInterval() == 0) step = 1;
    view->StepCursor(step);
    // The paint the step asked for, as the next frame draws it.
    QApplication::processEvents();
  }
  state.counters["bound_ms"] = 16;
}
BENCHMARK(BM_RouteCursorStep)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

// The support desk's report of the day shown: what its worker does, off the window's thread
// (the record read, the report gathered, the page written), and how long the window's own thread
// is held by Save Report from the call until the file is there.
void BM_RouteDayReportGathered(benchmark::State& state) {
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  const EvidenceRequest request{kEntry, TimeSpan{now - kDayMs, now + 1}, "bench"};
  size_t bytes = 0;
  for (auto _ : state) {
    const EvidenceAnswer answer = GatherEvidenceAt(RouteWeekUpToNow(), request);
    if (!answer.report) {
      state.SkipWithError("the record could not be read");
      return;
    }
    bytes = WriteEvidenceHtml(*answer.report, now).size();
  }
  state.counters["page_kB"] = static_cast<double>(bytes >> 10);
}
BENCHMARK(BM_RouteDayReportGathered)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RouteDayReportWindowThread(benchmark::State& state) {
  LatencyHistoryWindow& window = RouteWindow();
  window.SetRange(LatencyHistoryWindow::Range::kDay);
  const QString page = QString::fromStdString(
      (std::filesystem::path(RouteWeekUpToNow()).parent_path() / "report.html").string());
  for (auto _ : state) {
    window.SaveReport(page);
    state.PauseTiming();
    while (window.ReportBusy()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.ResumeTiming();
  }
  state.counters["bound_ms"] = 16;
}
BENCHMARK(BM_RouteDayReportWindowThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete &RouteWindow();
  if (!KeptRecord())
    std::filesystem::remove_all(std::filesystem::path(RouteWeekUpToNow()).parent_path());
  return 0;
}

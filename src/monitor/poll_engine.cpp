#include "monitor/poll_engine.h"

#include <chrono>
#include <system_error>

#include "core/command_ids.h"
#include "monitor/row_statistics.h"
#include "platform/thread_priority.h"
#include "probe/echo_probe.h"
#include "probe/rating_scale.h"

namespace zl {
namespace {

constexpr auto kIdleStep = std::chrono::milliseconds(100);
constexpr char kSkippedAddress[] = "0.0.0.0 ";

// Sleeps ms in short steps so a shutdown is not held up by a long pause.
void SleepFor(std::stop_token stop, uint32_t ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop.stop_requested()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now, kIdleStep));
  }
}

}  // namespace

PollEngine::PollEngine(MainWindowPort& window, ProbeSettings& settings, PollState& poll,
                       NetServices net)
    : window_(window), settings_(settings), poll_(poll), net_(net) {}

PollEngine::~PollEngine() { Shutdown(); }

bool PollEngine::Start() {
  poll_.state = 0;
  try {
    thread_ = std::jthread([this](std::stop_token stop) { PollThread(stop); });
  } catch (const std::system_error&) {
    return false;
  }
  running_ = true;
  return true;
}

void PollEngine::Shutdown() {
  if (!running_.exchange(false)) return;
  if (poll_.On()) TogglePolling();
  thread_.request_stop();
  window_.WaitServingWorkers([this] { return finished_.load(); });
  thread_.join();
}

template <typename Fn>
void PollEngine::WhilePolling(Fn fn) {
  window_.RunOnWindowThread([&] {
    if (poll_.On()) fn();
  });
}

void PollEngine::PollThread(std::stop_token stop) {
  LowerThreadPriority();
  while (!stop.stop_requested()) {
    poll_.current_row = poll_.first_row.load();
    if (poll_.state.load() == 1) PollRows(stop);
    std::this_thread::sleep_for(kIdleStep);
  }
  finished_ = true;
}

void PollEngine::PollRows(std::stop_token stop) {
  while (poll_.state.load() == 1 && !stop.stop_requested()) {
    int row = poll_.current_row.load();
    PollRow(row);
    SleepFor(stop, settings_.Get(kPingPause) & 0xFFFF);
    int next = row + 1;
    poll_.current_row = next;
    WhilePolling([&] {
      int last = poll_.last_row.load();
      if (next >= window_.List().RowCount() || (last != -1 && next > last))
        poll_.current_row = poll_.first_row.load();
    });
  }
}

void PollEngine::PollRow(int row) {
  ResultList& list = window_.List();
  RowStatistics stats = RowStatistics::FromCells(
      list.CellText(row, kColPackets), list.CellText(row, kColBestWorst), list.ItemData(row));
  std::string address = list.CellText(row, 1);
  if (address == kSkippedAddress || !poll_.On()) return;

  WhilePolling([&] { window_.SetStatusText("Pinging " + address + "...", true); });
  stats.CountProbe();
  EchoResult result;
  bool ok = EchoProbe(net_, address.c_str(), settings_.Get(kPingBuff) & 0xFFFF,
                      settings_.Get(kTtl) & 0xFFFF, 0, settings_.Get(kMaxTimeout) & 0xFFFF,
                      kNoReverseLookup, &result);
  if (ok) stats.AddReply(result.rtt_ms);

  // One step on the window's thread, so a stop that began meanwhile leaves the row untouched.
  WhilePolling([&] {
    if (ok) list.SetCellText(row, kColPingTime, std::to_string(result.rtt_ms) + "ms");
    list.SetCellText(row, kColLoss, stats.LossText());
    if (stats.replies != 0) {
      list.SetCellText(row, kColPingAvg, std::to_string(stats.AverageMs()) + "ms");
      list.SetCellText(row, kColBestWorst, stats.BestWorstText());
    }
    list.SetCellText(row, kColPackets, stats.PacketsText());
    list.SetImageAndData(row, RateResponse(stats.PollScore()), stats.rtt_sum_ms);
  });
}

void PollEngine::TogglePolling() {
  if (!poll_.On()) {
    if (!running_.load() || window_.List().RowCount() == 0) return;
    window_.SetToolbarButtonImage(kCmdPoll, kImgStopPoll);
    poll_.state = 1;
    return;
  }
  poll_.state = 0;
  int first = poll_.first_row.load();
  poll_.current_row = first == 0 ? 1 : first + 1;
  window_.SetStatusText("Continuous ping halted", true);
  window_.SetToolbarButtonImage(kCmdPoll, kImgPoll);
  window_.WaitServingWorkers([this] {
    return poll_.state.load() == 0 && poll_.current_row.load() == poll_.first_row.load();
  });
}

}  // namespace zl

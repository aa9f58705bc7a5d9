#include "monitor/poll_engine.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "core/command_ids.h"
#include "core/row_cells.h"
#include "core/row_statistics.h"
#include "core/setting_limits.h"
#include "platform/thread_priority.h"
#include "probe/echo_probe.h"
#include "probe/rating_scale.h"

namespace zl {
namespace {

// A pass that probed nothing (only hops that never answered) waits as long as one silent probe
// would, and at least this long, so such a list keeps neither this thread nor the window busy.
constexpr auto kMinEmptyPassPause = std::chrono::milliseconds(100);

}  // namespace

PollEngine::PollEngine(MainWindowPort& window, ProbeSettings& settings, PollState& poll,
                       NetServices net)
    : PollEngine(window, window.List(), settings, poll, net) {}

PollEngine::PollEngine(PollPort& port, ResultList& rows, ProbeSettings& settings, PollState& poll,
                       NetServices net)
    : window_(port), list_(rows), settings_(settings), poll_(poll), net_(net) {}

PollEngine::~PollEngine() { Shutdown(); }

bool PollEngine::Start() {
  poll_.state = 0;
  finished_ = false;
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
  thread_.request_stop();  // wakes the thread's waits on the condition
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
  pthread_setname_np(pthread_self(), "zl-poll");
  for (;;) {
    {
      // Idle: asleep until polling turns on, a stop waits for this thread, or the shutdown.
      std::unique_lock lock(mu_);
      wake_.wait(lock, stop, [this] {
        return poll_.On() || poll_.current_row.load() != poll_.first_row.load();
      });
    }
    if (stop.stop_requested()) break;
    if (poll_.state.load() == 1) PollRows(stop);
    echo_.reset();  // idle polling holds no socket
    // Current row back to first row tells a stop that this thread has let go of the list. It is
    // written on the window's thread, so a wait there wakes to see it.
    window_.RunOnWindowThread([this] { poll_.current_row = poll_.first_row.load(); });
  }
  window_.RunOnWindowThread([this] { finished_ = true; });
}

void PollEngine::Pause(std::stop_token stop, std::chrono::milliseconds pause) {
  if (pause.count() <= 0) return;
  std::unique_lock lock(mu_);
  wake_.wait_for(lock, stop, pause, [this] { return poll_.state.load() != 1; });
}

void PollEngine::PollRows(std::stop_token stop) {
  int row = poll_.first_row.load();
  bool probed_this_pass = false;
  while (poll_.state.load() == 1 && !stop.stop_requested()) {
    if (PollRow(row)) probed_this_pass = true;
    Pause(stop, std::chrono::milliseconds(RunSettings().Get(kPingPause) & 0xFFFF));
    int next = row + 1;
    bool wrapped = false;
    // The current row changes only while polling is on, so it never overwrites the marker of a
    // stop that has begun.
    WhilePolling([&] {
      int last = poll_.last_row.load();
      if (next >= Rows().RowCount() || (last != -1 && next > last)) {
        next = poll_.first_row.load();
        wrapped = true;
        ++poll_.passes;
      }
      poll_.current_row = next;
    });
    row = next;
    if (wrapped) {
      if (!probed_this_pass)
        Pause(stop, std::max<std::chrono::milliseconds>(
                        std::chrono::milliseconds(RunSettings().Get(kMaxTimeout) & 0xFFFF),
                        kMinEmptyPassPause));
      probed_this_pass = false;
    }
  }
}

bool PollEngine::PollRow(int row) {
  ResultList& list = Rows();
  // The row's values, read without a call onto the window's thread.
  const std::optional<ListedRow> listed = list.RowAt(row);
  if (!listed || !poll_.On()) return false;
  const std::string& address = listed->address;
  // A hop that never answered (0.0.0.0 or ::) has nobody to poll.
  const IpParseResult parsed = ParseHostAddress(address);
  if (parsed.ok() && parsed.address.is_unspecified()) return false;
  // A row that has had the run's probes is done: passed over until polling goes off.
  RowStatistics stats = listed->polls;
  const uint32_t limit = poll_.probes_per_row.load();
  if (limit != 0 && stats.probes_sent >= limit) return false;

  WhilePolling([&] { window_.SetStatusText("Pinging " + TextCell(address) + "...", true); });
  stats.CountProbe();
  const RttSample sent = {std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count(),
                          std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count()};
  EchoResult result;
  bool ok = EchoProbe(net_, echo_, address.c_str(), RunSettings().Get(kPingBuff) & 0xFFFF,
                      RunSettings().Get(kTtl) & 0xFFFF, 0, RunSettings().Get(kMaxTimeout) & 0xFFFF,
                      kNoReverseLookup, &result);
  if (ok) stats.AddReply(result.rtt_ms);
  // The jitter from the echo's own microseconds, finer than the milliseconds the cells show.
  stats.AddOutcome(ok ? std::optional<uint32_t>(result.rtt_us) : std::nullopt);

  // One step on the window's thread, so a stop that began meanwhile leaves the row untouched.
  WhilePolling([&] {
    // The row as it stands now: only its poll figures and rating are this probe's.
    ListedRow updated = list.Row(row);
    if (ok) updated.last_rtt_ms = result.rtt_ms;
    updated.polls = stats;
    if (stats.replies != 0) updated.average_ms = stats.AverageMs();
    updated.rating = RateResponse(stats.PollScore());
    list.SetRow(row, updated);
    if (history_) {
      PollSample sample{sent, stats};
      sample.sample.lost = !ok;
      sample.sample.rtt_ms = ok ? result.rtt_ms : 0;
      history_->Add(row, updated.address, sample);
    }
    if (SampleSink* sink = sink_.load()) {
      RecordSample record;
      record.time_ms = sent.wall_ms;
      // The host and address as they are typed and looked up: the row's, not its cells'.
      record.host = updated.host_name;
      record.address = updated.address;
      record.hop = updated.kind == RowKind::kHop ? static_cast<int>(updated.hop) : 0;
      {
        std::lock_guard lock(origin_mu_);
        record.entry = origin_entry_;
        record.target = origin_target_;
      }
      // The echo's own microseconds, finer than the milliseconds the cells show.
      if (ok) record.rtt_us = result.rtt_us;
      record.status = ok ? 0 : result.status;
      sink->AddSample(std::move(record));
    }
  });
  return true;
}

void PollEngine::SetListOrigin(std::string entry, std::string target) {
  std::lock_guard lock(origin_mu_);
  origin_entry_ = std::move(entry);
  origin_target_ = std::move(target);
}

void PollEngine::TogglePolling() {
  if (!poll_.On()) {
    if (!running_.load() || Rows().RowCount() == 0) return;
    // A value no echo can carry (written into the settings file by hand) is named, rather than
    // every row counting its echoes lost.
    if (const auto unusable =
            FirstUnusableSetting(RunSettings(), {kMaxTimeout, kTtl, kPingBuff, kPingPause})) {
      window_.SetStatusText(UnusableSettingText(*unusable, RunSettings().Get(*unusable)));
      return;
    }
    window_.SetToolbarButtonImage(CommandId::kPoll, kImgStopPoll);
    // Marked before the first probe can be handed over.
    if (SampleSink* sink = sink_.load()) sink->PollingStarted(UtcNowMs());
    {
      std::lock_guard lock(mu_);
      poll_.state = 1;
    }
    wake_.notify_all();
    return;
  }
  // Polling goes off in one step on the window's thread, whichever thread asks (the Link Test
  // asks from its own): the polling thread's steps there look at the state first, so none of
  // them can put "Pinging ..." over the halt's status once it is shown.
  window_.RunOnWindowThread([this] {
    {
      std::lock_guard lock(mu_);
      poll_.state = 0;
      int first = poll_.first_row.load();
      poll_.current_row = first == 0 ? 1 : first + 1;
    }
    wake_.notify_all();  // ends a pause at once
    if (SampleSink* sink = sink_.load()) sink->PollingStopped(UtcNowMs());
    window_.SetStatusText("Continuous ping halted", true);
    window_.SetToolbarButtonImage(CommandId::kPoll, kImgPoll);
  });
  window_.WaitServingWorkers([this] {
    return poll_.state.load() == 0 && poll_.current_row.load() == poll_.first_row.load();
  });
}

}  // namespace zl

#include "linktest/link_test_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/command_ids.h"
#include "core/export_list_text.h"
#include "core/row_statistics.h"
#include "core/string_table.h"
#include "linktest/link_report.h"
#include "linktest/link_test_rows.h"
#include "linktest/link_test_trace.h"
#include "platform/utf8_text.h"
#include "probe/probe_command.h"
#include "probe/rating_scale.h"
#include "probe/trace_worker.h"

namespace zl {
namespace {

using namespace std::chrono_literals;

constexpr int kFirstWeakRating = 3;  // below average
constexpr int kLastWeakRating = 6;   // extremely poor
constexpr auto kPollLook = 30ms;
constexpr auto kTraceLook = 100ms;

// Sleeps for `time`; false, at once, when a stop is requested.
bool Pause(std::stop_token stop, std::chrono::milliseconds time) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, time, [] { return false; });
  return !stop.stop_requested();
}

// Fills the "%s" of a numbered text with the values, in order. The values are outside text
// (host names), so they are never read as a format.
std::string FillText(const std::string& text, std::initializer_list<std::string> values) {
  std::string out;
  size_t from = 0;
  for (const std::string& value : values) {
    const size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += value;
    from = at + 2;
  }
  // NOLINTNEXTLINE(readability-suspicious-call-argument): npos is the count: to the end
  out.append(text, from, std::string::npos);
  return out;
}

int ProbesSent(ResultList& list, int row) {
  return static_cast<int>(std::min<uint32_t>(list.Row(row).polls.probes_sent, kProbeCountRestart));
}

// A row as the outcome names it: its host, its rating and the figures the probes and the
// polling engine counted for it.
LinkTestHost HostOfRow(const ListedRow& row) {
  const RowStatistics& polls = row.polls;
  LinkTestHost host;
  host.host_name = row.host_name;
  host.address = row.address;
  host.rating = RatingOfRow(row.rating);
  if (row.kind == RowKind::kHop) host.hop = row.hop;
  host.time_ms = row.last_rtt_ms;
  if (polls.probes_sent != 0) {
    host.loss_percent = polls.LossPercent();
    host.received = polls.replies;
    host.sent = polls.probes_sent;
    host.jitter_us = polls.jitter.RoundedMeanUs();
    host.loss_bursts = polls.bursts.bursts;
    host.longest_loss_run = polls.bursts.longest;
  }
  if (polls.replies != 0) {
    host.average_ms = polls.AverageMs();
    host.best_ms = polls.best_ms;
    host.worst_ms = polls.worst_ms;
  }
  return host;
}

// Stops polling if it runs.
void StopPolling(PollEngine& engine) {
  if (engine.State().On()) engine.TogglePolling();
}

// Starts polling all rows, each for `probes` probes at most; false when polling did not come on
// (no polling thread). Polling that is somehow on already is left on: a toggle would turn it off.
bool StartPolling(PollEngine& engine, int probes) {
  PollState& poll = engine.State();
  poll.SetRange(0, -1, static_cast<uint32_t>(probes));
  if (!poll.On()) engine.TogglePolling();
  return poll.On();
}

// The report's address column: its usual width, or wider where an address (an IPv6 one) needs
// more room, so that the report never cuts one and keeps a blank after it.
int ReportAddressColumnPixels(const std::vector<ListedRow>& rows, DialogBaseUnits units) {
  size_t longest = 0;
  for (const ListedRow& row : rows)
    longest = std::max(longest, Utf8Characters(CutUtf8(row.address, kCellCharacters)));
  uint32_t dialog_units = static_cast<uint32_t>(kReportColumnWidths[kColAddress]);
  int pixels = DialogUnitsToPixelsX(dialog_units, units);
  // Bounded: each step adds a dialog unit, and the cells hold at most 259 characters.
  while (static_cast<size_t>(ExportColumnCharacters(pixels, units)) < longest + 1 &&
         dialog_units < 1000) {
    pixels = DialogUnitsToPixelsX(++dialog_units, units);
  }
  return pixels;
}

// The report's table: the rows laid out in the report's widths. The list on the screen is not
// touched: its widths are the user's.
std::string ReportTable(const std::vector<ListedRow>& rows, DialogBaseUnits units) {
  std::array<int, kResultColumns> pixels{};
  for (int c = 0; c < kResultColumns; ++c) {
    pixels[c] = c == kColAddress
                    ? ReportAddressColumnPixels(rows, units)
                    : DialogUnitsToPixelsX(static_cast<uint32_t>(kReportColumnWidths[c]), units);
  }
  std::vector<RowTexts> cells;
  cells.reserve(rows.size());
  for (const ListedRow& row : rows) cells.push_back(RowCells(row));
  return ExportRowsText(cells, pixels, units);
}

// Keeps only the hops rated below average to extremely poor.
void KeepWeakHops(ResultList& list) {
  int row = 0;
  while (row < list.RowCount()) {
    const int rating = list.Row(row).rating;
    if (rating >= kFirstWeakRating && rating <= kLastWeakRating)
      ++row;
    else
      list.DeleteRow(row);
  }
}

class LinkTestSteps {
 public:
  LinkTestSteps(const LinkTestContext& ctx, ProbeSettings& settings, LinkTestRows& rows,
                PollEngine& engine, std::stop_token stop)
      : ctx_(ctx),
        observer_(*ctx.observer),
        engine_(engine),
        settings_(settings),
        poll_(engine.State()),
        list_(rows),
        stop_(std::move(stop)),
        raise_on_stop_(stop_, [this] { stop_signal_.Raise(); }),
        trace_sink_(observer_, rows, stop_) {
    // The ping and the trace run with the test's settings, on the test's rows; a stop ends the
    // server's ping at once, not after its three attempts.
    line_.status = &observer_;
    line_.list = &rows;
    line_.combo = ctx.combo;
    line_.settings = &settings_;
    line_.net = ctx.net;
    line_.trace_sink = &trace_sink_;
    line_.stop = &stop_signal_;
    line_.list_filled = ctx.list_filled;
    line_.trace_started = [this] {
      observer_.SetToolbarButtonImage(CommandId::kTraceroute, kImgStopTrace);
    };
  }

  // The ping, the verdict and, on request, the diagnostics. Returning is the test's end; the
  // outcome says which end it was.
  LinkTestOutcome Run(bool advanced) {
    LinkTestOutcome outcome;
    outcome.end = PingAndPollServer(outcome);
    if (outcome.end != LinkTestEnd::kRated) return outcome;
    if (stop_.stop_requested()) return Stopped(outcome);
    LinkTestVerdict& verdict = outcome.verdict.emplace();
    verdict.rating = outcome.server->rating;
    verdict.rating_name = RatingName(verdict.rating);
    verdict.text = "Link to " + outcome.server->host_name + " is " + verdict.rating_name + ".  ";
    verdict.remark = RatingRemark(verdict.rating);
    const IpAddress server = ParseHostAddress(list_.Row(0).address).address;
    observer_.SetStatusText(verdict.text);
    if (advanced && verdict.rating <= kLastAcceptableRating) return outcome;
    std::string box_text = verdict.text + verdict.remark + "\n";
    verdict.offered_diagnostics = verdict.rating > kLastAcceptableRating;
    if (verdict.offered_diagnostics) box_text += LoadString(kStrLinkTestQuestion);
    verdict.box_shown = true;
    const VerdictAnswer answer = observer_.ShowVerdict(box_text, verdict.offered_diagnostics);
    if (stop_.stop_requested()) return Stopped(outcome);
    if (answer != VerdictAnswer::kYes) return outcome;

    outcome.end = LinkTestEnd::kNoRoute;
    const int hops = TraceRoute();
    if (stop_.stop_requested()) return Stopped(outcome);
    if (hops == 0) return outcome;
    if (!PollHops(hops, outcome)) return outcome;
    if (stop_.stop_requested()) return Stopped(outcome);

    LinkReportParts report;
    if (std::optional<LocalHost> local =
            FindLocalHost(*ctx_.net.resolver, server, ctx_.local_host)) {
      const int route_hosts = hops + static_cast<int>(settings_.Get(kSkipFirst));
      const std::string mailbox = SupportMailbox(LocalDomain(local->name));
      report.header = LinkReportHeaderFields{std::max(route_hosts, 0), ValidUtf8(mailbox)};
      const LinkTestHost& destination = outcome.hops.back();
      report.body = FillText(LoadString(kStrReportLetter), {verdict.rating_name});
      report.body += FillText(
          LoadString(kStrReportRoute),
          {local->name, AddressText(local->address), destination.host_name, destination.address});
      report.body += ReportTable(hop_rows_, ctx_.units);
    } else {
      // Without the local host there is no header: the verdict box's text heads the table.
      report.body = box_text;
      AppendReportTable(report.body, ReportTable(hop_rows_, ctx_.units));
    }
    // Names come from the resolver as bytes; a stray one would make the view and the mail read
    // the whole body as Latin-1.
    report.body = ValidUtf8(report.body);
    KeepWeakHops(list_);
    if (stop_.stop_requested()) return Stopped(outcome);
    outcome.report = report;
    outcome.end = LinkTestEnd::kDiagnosed;
    observer_.ShowResults(report, outcome);
    return outcome;
  }

 private:
  static LinkTestOutcome Stopped(LinkTestOutcome& outcome) {
    outcome.end = LinkTestEnd::kStopped;
    return outcome;
  }

  // The ping, then thirty polls of the server's row, whose figures go into the outcome. kRated
  // when the test goes on to the verdict, else how it ended here.
  LinkTestEnd PingAndPollServer(LinkTestOutcome& outcome) {
    StopPolling(engine_);
    // The engine polls the test's rows from here to the test's end.
    engine_.PollRowsOf(&list_);
    observer_.SetProgressStep({LinkTestPhase::kPingingServer, 0, 0});
    ProbeLineCommand(line_, CommandId::kPing, &outcome.ping);
    if (stop_.stop_requested()) return LinkTestEnd::kStopped;
    if (list_.RowCount() == 0) return LinkTestEnd::kNotPinged;
    observer_.SetProgressStep({LinkTestPhase::kPollingServer, 0, kServerPolls});
    // The engine itself stops at the thirtieth probe: over a fast path it would send hundreds
    // more between two looks at the count.
    const bool polling = StartPolling(engine_, kServerPolls);
    int sent = 0;
    while (polling) {
      observer_.SetProgressPosition(sent + 1);
      sent = ProbesSent(list_, 0);
      observer_.SetProgressStep(
          {LinkTestPhase::kPollingServer, std::min(sent, kServerPolls), kServerPolls});
      if (sent >= kServerPolls || !Pause(stop_, kPollLook)) break;
    }
    StopPolling(engine_);
    if (!polling) return LinkTestEnd::kNotPolled;
    outcome.server = HostOfRow(list_.Row(0));
    return LinkTestEnd::kRated;
  }

  // Traces the route and waits until the trace has ended and the window has handled its end.
  // Returns the number of hop rows.
  int TraceRoute() {
    observer_.SetProgressRange(0, static_cast<int>(settings_.Get(kMaxHops)) + kHopPolls);
    const int first_hop = static_cast<int>(settings_.Get(kSkipFirst));
    observer_.SetProgressStep({LinkTestPhase::kTracing, first_hop, 0});
    // Started in one of the observer's steps: a trace that ends at once has its end handled
    // after the start's own status text and button picture, never before.
    std::shared_ptr<TraceRequest> trace;
    observer_.RunOnWindowThread([&] { trace = ProbeLineCommand(line_, CommandId::kTraceroute); });
    if (!trace) return 0;
    while (!trace->finished.load()) {
      observer_.SetProgressPosition(list_.RowCount());
      // The hop the worker itself says it is at: the rows listed are one ahead of it from the
      // destination's row until the worker has finished, and would name a hop past the end.
      const int at = static_cast<int>(trace->hop_at_work.load());
      if (at != 0) observer_.SetProgressStep({LinkTestPhase::kTracing, at, 0});
      if (!Pause(stop_, kTraceLook)) {
        AbortTrace(trace);
        return 0;
      }
    }
    // The end was handled before the trace finished.
    observer_.SetProgressPosition(list_.RowCount());
    const int hops = list_.RowCount();
    settings_.Set(kMaxHops, static_cast<uint32_t>(hops));
    return hops;
  }

  // Polls every hop until the destination's row has had fifteen probes or the engine has gone
  // over the rows fifteen times (a destination that never answered is never probed), and puts
  // every hop's figures into the outcome; no hop gets more than fifteen. False when the test
  // ends here.
  bool PollHops(int hops, LinkTestOutcome& outcome) {
    observer_.SetProgressRange(0, hops + kHopPolls);
    observer_.SetProgressStep({LinkTestPhase::kPollingHops, 0, kHopPolls});
    const unsigned first_pass = poll_.passes.load();
    const bool polling = StartPolling(engine_, kHopPolls);
    int sent = 0;
    int passes = 0;
    while (polling) {
      observer_.SetProgressPosition(hops + std::max(sent, passes) + 1);
      sent = ProbesSent(list_, hops - 1);
      passes = static_cast<int>(poll_.passes.load() - first_pass);
      observer_.SetProgressStep(
          {LinkTestPhase::kPollingHops, std::min(std::max(sent, passes), kHopPolls), kHopPolls});
      if (sent >= kHopPolls || passes >= kHopPolls || !Pause(stop_, kPollLook)) break;
    }
    StopPolling(engine_);
    if (!polling) return false;
    for (int row = 0;; ++row) {
      std::optional<ListedRow> listed = list_.RowAt(row);
      if (!listed) break;
      outcome.hops.push_back(HostOfRow(*listed));
      hop_rows_.push_back(std::move(*listed));
    }
    return true;
  }

  const LinkTestContext& ctx_;
  LinkTestObserver& observer_;
  PollEngine& engine_;
  ProbeSettings& settings_;
  PollState& poll_;
  LinkTestRows& list_;
  std::vector<ListedRow> hop_rows_;  // the hops after their polls, as the report lays them out
  std::stop_token stop_;
  StopSignal stop_signal_;
  std::stop_callback<std::function<void()>> raise_on_stop_;
  // Before line_, which names it; after stop_, which it reads. Its end waits for the trace's
  // last call.
  LinkTestTrace trace_sink_;
  ProbeLine line_;
};

}  // namespace

LinkTestOutcome RunLinkTest(const LinkTestContext& ctx, std::stop_token stop,
                            const std::function<void()>& on_ended) {
  LinkTestObserver& observer = *ctx.observer;
  ProbeSettings own_settings;
  ProbeSettings& settings = ctx.test_settings ? *ctx.test_settings : own_settings;
  settings.Restore(kLinkTestSettings);
  LinkTestRows rows(observer);
  // Without an engine handed over, one of the test's own, over its rows and its settings.
  PollState own_poll;
  std::optional<PollEngine> own_engine;
  if (!ctx.poll_engine) {
    own_engine.emplace(observer, rows, settings, own_poll, ctx.net);
    own_engine->Start();  // without its thread, polling never comes on: kNotPolled
  }
  PollEngine& engine = ctx.poll_engine ? *ctx.poll_engine : *own_engine;

  engine.PollWith(&settings);
  const bool advanced = ctx.advanced_mode && ctx.advanced_mode();
  observer.TestStarted();
  observer.SetProgressRange(0, kServerPolls);
  observer.SetProgressPosition(0);

  LinkTestOutcome outcome = LinkTestSteps(ctx, settings, rows, engine, stop).Run(advanced);

  // Every end: polling off and back on its own rows and settings, the window unlocked.
  StopPolling(engine);
  engine.PollRowsOf(nullptr);
  engine.PollWith(nullptr);
  if (own_engine) own_engine->Shutdown();
  observer.TestFinished();
  observer.RunOnWindowThread([&] {
    observer.TestEnded(outcome);
    if (on_ended) on_ended();
  });
  return outcome;
}

bool LinkTestRunner::Start() {
  if (running_.load()) return false;
  if (thread_.joinable()) thread_.join();  // the last test's thread, already at its end
  running_ = true;
  try {
    thread_ = std::jthread([this](std::stop_token stop) {
      RunLinkTest(ctx_, std::move(stop), [this] { running_ = false; });
    });
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

void LinkTestRunner::RequestStop() { thread_.request_stop(); }

void LinkTestRunner::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  ctx_.observer->WaitServingWorkers([this] { return !running_.load(); });
  // A handler served during the wait may have stopped and joined the test already.
  if (thread_.joinable()) thread_.join();
}

}  // namespace zl

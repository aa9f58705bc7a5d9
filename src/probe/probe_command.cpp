/*
 * Runs the ping and traceroute commands, from the host box to the result list and the status line.
 * ProbeCommand builds a ProbeLine from the main window, ProbeLineCommand takes one ready made, and
 * both go through RunProbe. A ping runs to its end inside the call, while a trace is only started
 * there and handed back as a TraceRequest. OnTraceHop and OnTraceEnd put a trace's rows and
 * outcome in the window.
 */
#include "probe/probe_command.h"

#include <cstdio>

#include "core/command_ids.h"
#include "core/setting_limits.h"
#include "core/string_table.h"
#include "platform/status_code.h"
#include "probe/echo_probe.h"
#include "probe/rating_scale.h"
#include "probe/result_row.h"

namespace zl {
namespace {

// A ping that was stopped (the window closing, the Link Test ending) before it had an answer.
constexpr char kPingStoppedText[] = "Ping stopped";

// Disabled when a trace starts. OnTraceEnd enables the same five from a list of its own, so a
// change here has to be made there too.
constexpr CommandId kTraceHeldButtons[] = {CommandId::kPing, CommandId::kWhoIs, CommandId::kPoll,
                                           CommandId::kDnsLookup, CommandId::kLinkTest};

// Sends at most kPingRetries echoes and goes on only after a time-out. With 3 allowed, two
// time-outs still leave a third echo, but an unreachable host on the first ends the loop, and the
// last status is the one reported.
std::string PingBranch(const ProbeLine& line, const std::string& host, PingResult& ping) {
  ProbeSettings& s = *line.settings;
  line.status->SetStatusText("Pinging ...", true);
  uint32_t status = 0;
  const uint32_t retries = s.Get(kPingRetries);
  for (uint32_t attempt = 0; attempt < retries; ++attempt) {
    if (StopRaised(line.stop)) {
      ping = {PingEnd::kStopped, 0};
      return kPingStoppedText;
    }
    EchoResult result;
    if (EchoProbe(line.net, host.c_str(), s.Get(kPingBuff), s.Get(kTtl), 0, s.Get(kMaxTimeout),
                  s.Get(kMiscFlags), &result, StopFd(line.stop))) {
      line.list->AppendRow(PingRow(result));
      ping = {PingEnd::kAnswered, 0};
      return "Ping Success";
    }
    status = result.status;
    // The stop can also come during the wait, after the check at the top of the loop; it ends the
    // ping as stopped, not failed.
    if (status == kEchoStopped) {
      ping = {PingEnd::kStopped, 0};
      return kPingStoppedText;
    }
    if (status != kIpReqTimedOut) break;
  }
  ping = {PingEnd::kFailed, status};
  // EchoProbe can fail with status 0, as when no echo handle opens, and that must not be worded as
  // a success.
  return status == 0 ? "Ping error" : StatusDisplayText(status);
}

std::string TraceBranch(const ProbeLine& line, const std::string& host,
                        std::shared_ptr<TraceRequest>* started) {
  ProbeSettings& s = *line.settings;
  *started = StartTrace(line.trace_sink, host, s.Get(kSkipFirst), s.Get(kMaxHops), 0,
                        s.Get(kMaxTimeout), s.Get(kPingRetries), s.Get(kMiscFlags), line.net);
  if (!*started) return "Traceroute failed...";
  // Runs only once a request exists, so a trace that fails to start leaves the buttons as they
  // were.
  if (line.trace_started) line.trace_started();
  return "Performing traceroute ...";
}

// Both commands' steps; before_clear runs before the list is cleared.
std::shared_ptr<TraceRequest> RunProbe(const ProbeLine& line, CommandId command, PingResult* ping,
                                       const std::function<void()>& before_clear) {
  PingResult ping_result;
  // Reset before the early returns, so that none of them leaves an earlier ping's outcome with the
  // caller.
  if (ping) *ping = ping_result;
  // A value no probe can carry (written into the settings file by hand) is named, rather than
  // sent and reported as echoes lost.
  const auto unusable =
      command == CommandId::kTraceroute
          ? FirstUnusableSetting(*line.settings, {kMaxTimeout, kPingRetries, kMaxHops})
          : FirstUnusableSetting(*line.settings, {kMaxTimeout, kTtl, kPingBuff, kPingRetries});
  if (unusable) {
    line.status->SetStatusText(UnusableSettingText(*unusable, line.settings->Get(*unusable)));
    return nullptr;
  }
  if (before_clear) before_clear();
  line.list->DeleteAllRows();
  std::string text = line.combo->EditText();
  // The list is already cleared by now, so an empty host box leaves it empty and the status text
  // unchanged.
  if (text.empty()) return nullptr;
  // The whole text goes to the combo box, but only the host that HostNameFromText takes from it is
  // probed.
  PromoteHostEntry(*line.combo, text);
  std::string host = HostNameFromText(text);
  if (line.list_filled) line.list_filled(text, host);
  std::shared_ptr<TraceRequest> started;
  std::string final_text = command == CommandId::kTraceroute ? TraceBranch(line, host, &started)
                                                             : PingBranch(line, host, ping_result);
  if (ping) *ping = ping_result;
  line.status->SetStatusText(final_text);
  // Null for a ping as well, so null alone does not mean that the command failed.
  return started;
}

}  // namespace

// A status without a text in the string table is shown by its number, in the form "Error 12345".
std::string StatusDisplayText(uint32_t status) {
  std::string text = StatusText(status);
  return text.empty() ? "Error " + std::to_string(status) : text;
}

std::shared_ptr<TraceRequest> ProbeCommand(ProbeContext& ctx, CommandId command, PingResult* ping) {
  MainWindowPort& window = *ctx.window;
  ProbeLine line;
  line.status = &window;
  line.list = &window.List();
  line.combo = &window.Combo();
  line.settings = ctx.settings;
  line.net = ctx.net;
  line.trace_sink = ctx.trace_sink;
  line.stop = ctx.stop;
  line.list_filled = ctx.list_filled;
  // RunProbe calls this before ProbeCommand returns.
  line.trace_started = [&window] {
    for (CommandId id : kTraceHeldButtons) window.EnableToolbarButton(id, false);
    window.SetToolbarButtonImage(CommandId::kTraceroute, kImgStopTrace);
  };
  return RunProbe(line, command, ping, [&] {
    // Reached only after the settings check, so an unusable setting leaves polling alone.
    if (ctx.poll->On()) window.SendCommand(CommandId::kPoll);
  });
}

std::shared_ptr<TraceRequest> ProbeLineCommand(const ProbeLine& line, CommandId command,
                                               PingResult* ping) {
  return RunProbe(line, command, ping, {});
}

std::string TraceEndText(uint32_t end_code) {
  return end_code == 0 ? std::string("Traceroute successful") : StatusDisplayText(end_code);
}

// Undoes what trace_started did to the toolbar, whether the trace succeeded or not.
void OnTraceEnd(MainWindowPort& window, uint32_t end_code) {
  window.SetStatusText(TraceEndText(end_code));
  window.SetToolbarButtonImage(CommandId::kTraceroute, kImgTraceroute);
  for (CommandId id : {CommandId::kWhoIs, CommandId::kPing, CommandId::kPoll, CommandId::kDnsLookup,
                       CommandId::kLinkTest})
    window.EnableToolbarButton(id, true);
}

void OnTraceHop(MainWindowPort& window, const HopReport& hop) {
  window.List().AppendRow(HopRow(hop));
}

}  // namespace zl

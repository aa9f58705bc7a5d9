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

constexpr CommandId kTraceHeldButtons[] = {CommandId::kPing, CommandId::kWhoIs, CommandId::kPoll,
                                           CommandId::kDnsLookup, CommandId::kLinkTest};

std::string PingBranch(ProbeContext& ctx, const std::string& host, PingResult& ping) {
  MainWindowPort& window = *ctx.window;
  ProbeSettings& s = *ctx.settings;
  window.SetStatusText("Pinging ...", true);
  uint32_t status = 0;
  const uint32_t retries = s.Get(kPingRetries);
  for (uint32_t attempt = 0; attempt < retries; ++attempt) {
    if (StopRaised(ctx.stop)) {
      ping = {PingEnd::kStopped, 0};
      return kPingStoppedText;
    }
    EchoResult result;
    if (EchoProbe(ctx.net, host.c_str(), s.Get(kPingBuff), s.Get(kTtl), 0, s.Get(kMaxTimeout),
                  s.Get(kMiscFlags), &result, StopFd(ctx.stop))) {
      window.List().AppendRow(PingRow(result));
      ping = {PingEnd::kAnswered, 0};
      return "Ping Success";
    }
    status = result.status;
    if (status == kEchoStopped) {
      ping = {PingEnd::kStopped, 0};
      return kPingStoppedText;
    }
    if (status != kIpReqTimedOut) break;
  }
  ping = {PingEnd::kFailed, status};
  return status == 0 ? "Ping error" : StatusDisplayText(status);
}

std::string TraceBranch(ProbeContext& ctx, const std::string& host,
                        std::shared_ptr<TraceRequest>* started) {
  ProbeSettings& s = *ctx.settings;
  *started = StartTrace(ctx.trace_sink, host, s.Get(kSkipFirst), s.Get(kMaxHops), 0,
                        s.Get(kMaxTimeout), s.Get(kPingRetries), s.Get(kMiscFlags), ctx.net);
  if (!*started) return "Traceroute failed...";
  for (CommandId id : kTraceHeldButtons) ctx.window->EnableToolbarButton(id, false);
  ctx.window->SetToolbarButtonImage(CommandId::kTraceroute, kImgStopTrace);
  return "Performing traceroute ...";
}

}  // namespace

std::string StatusDisplayText(uint32_t status) {
  std::string text = StatusText(status);
  return text.empty() ? "Error " + std::to_string(status) : text;
}

std::shared_ptr<TraceRequest> ProbeCommand(ProbeContext& ctx, CommandId command, PingResult* ping) {
  MainWindowPort& window = *ctx.window;
  PingResult ping_result;
  if (ping) *ping = ping_result;
  // A value no probe can carry (written into the settings file by hand) is named, rather than
  // sent and reported as echoes lost.
  const auto unusable =
      command == CommandId::kTraceroute
          ? FirstUnusableSetting(*ctx.settings, {kMaxTimeout, kPingRetries, kMaxHops})
          : FirstUnusableSetting(*ctx.settings, {kMaxTimeout, kTtl, kPingBuff, kPingRetries});
  if (unusable) {
    window.SetStatusText(UnusableSettingText(*unusable, ctx.settings->Get(*unusable)));
    return nullptr;
  }
  if (ctx.poll->On()) window.SendCommand(CommandId::kPoll);
  window.List().DeleteAllRows();
  std::string text = window.Combo().EditText();
  if (text.empty()) return nullptr;
  PromoteHostEntry(window.Combo(), text);
  std::string host = HostNameFromText(text);
  if (ctx.list_filled) ctx.list_filled(text, host);
  std::shared_ptr<TraceRequest> started;
  std::string final_text = command == CommandId::kTraceroute ? TraceBranch(ctx, host, &started)
                                                             : PingBranch(ctx, host, ping_result);
  if (ping) *ping = ping_result;
  window.SetStatusText(final_text);
  return started;
}

void OnTraceEnd(MainWindowPort& window, uint32_t end_code) {
  window.SetStatusText(end_code == 0 ? std::string("Traceroute successful")
                                     : StatusDisplayText(end_code));
  window.SetToolbarButtonImage(CommandId::kTraceroute, kImgTraceroute);
  for (CommandId id : {CommandId::kWhoIs, CommandId::kPing, CommandId::kPoll, CommandId::kDnsLookup,
                       CommandId::kLinkTest})
    window.EnableToolbarButton(id, true);
}

void OnTraceHop(MainWindowPort& window, const HopReport& hop) {
  window.List().AppendRow(HopRow(hop));
}

}  // namespace zl

// The one operation behind the Ping and Traceroute buttons: take the host from the drop-down,
// keep the drop-down's history, clear the list, then ping the host or start a trace.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/command_ids.h"
#include "probe/probe_context.h"

namespace zl {

// How a ping of ProbeCommand ended, beside the status text it showed.
enum class PingEnd {
  kNotRun,    // no ping was sent: no host in the drop-down, or a setting no echo can carry
  kAnswered,  // the host answered: row 0 holds it
  kFailed,    // no answer within the attempts; `status` says why
  kStopped,   // the caller's stop ended it
};
struct PingResult {
  PingEnd end = PingEnd::kNotRun;
  // The echo status of a failed ping (platform/status_code.h); 0 when the echo service could
  // not be opened at all.
  uint32_t status = 0;
};

// Command 1002 traces, any other pings; `ping`, when given, is told how a ping ended. Returns
// the started trace, or null.
std::shared_ptr<TraceRequest> ProbeCommand(ProbeContext& ctx, CommandId command,
                                           PingResult* ping = nullptr);

// The same command on a list, a drop-down and a status line of the caller's own (the Link
// Test's): no window, so no polling to stop first and no buttons; trace_started, when given,
// runs once a trace has started, before its "Performing traceroute ..." is shown.
struct ProbeLine {
  StatusLine* status = nullptr;
  ResultList* list = nullptr;
  HostCombo* combo = nullptr;
  ProbeSettings* settings = nullptr;
  NetServices net{};
  TraceSink* trace_sink = nullptr;
  const StopSignal* stop = nullptr;
  std::function<void(const std::string& entry, const std::string& host)> list_filled = nullptr;
  std::function<void()> trace_started = nullptr;
};
std::shared_ptr<TraceRequest> ProbeLineCommand(const ProbeLine& line, CommandId command,
                                               PingResult* ping = nullptr);

// The trace's end report's status text: "Traceroute successful", or what ended it.
std::string TraceEndText(uint32_t end_code);

// The text a status display shows for a probe status: its message, or a plain "Error N" for a
// code without one.
std::string StatusDisplayText(uint32_t status);

// The trace's end report on the window: status text and buttons back.
void OnTraceEnd(MainWindowPort& window, uint32_t end_code);
// A hop report on the window: its row.
void OnTraceHop(MainWindowPort& window, const HopReport& hop);

}  // namespace zl

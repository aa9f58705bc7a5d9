// What the probe commands work with: the main window, the settings, the polling control, the
// network and where traces report.
#pragma once

#include <functional>
#include <string>

#include "core/poll_state.h"
#include "core/probe_settings.h"
#include "core/window_port.h"
#include "platform/net_services.h"
#include "platform/stop_signal.h"
#include "probe/trace_worker.h"

namespace zl {

struct ProbeContext {
  MainWindowPort* window = nullptr;
  ProbeSettings* settings = nullptr;
  PollState* poll = nullptr;
  NetServices net{};
  TraceSink* trace_sink = nullptr;
  // Ends a ping at once, between attempts or inside one; null: the ping runs to its end.
  const StopSignal* stop = nullptr;
  // Told, from the command's thread, what the list is filled for: the drop-down's text and the
  // host taken out of it (the record keeps them). Null: nobody asks.
  std::function<void(const std::string& entry, const std::string& host)> list_filled = nullptr;
};

}  // namespace zl

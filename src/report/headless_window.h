// The main window as the Link Test's probes see it, without a display: an in-memory result
// list and drop-down, the polling engine and traces. Its "window thread" is a lock: every call that
// the window's thread would make runs under it, so the test, the polling thread and a trace change
// the list one call at a time.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/memory_host_combo.h"
#include "core/memory_result_list.h"
#include "core/poll_state.h"
#include "core/probe_settings.h"
#include "core/window_port.h"
#include "monitor/poll_engine.h"
#include "platform/net_services.h"
#include "probe/probe_context.h"
#include "probe/trace_gate.h"
#include "probe/trace_worker.h"
#include "report/window_lock.h"

namespace zl {

class HeadlessWindow : public MainWindowPort, public TraceSink {
 public:
  explicit HeadlessWindow(NetServices net);
  // Stops polling, aborts the traces still running and waits for each one's last call.
  ~HeadlessWindow() override;
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  // Starts the polling thread; false when it cannot be made.
  bool Start();
  ProbeContext Context() { return {this, &settings_, &poll_, net_, this}; }
  MemoryHostCombo& HostDropDown() { return combo_; }
  ProbeSettings& Settings() { return settings_; }
  PollEngine& Engine() { return engine_; }

  // Told of the status texts on the thread that makes them, under the window's lock.
  std::function<void(const std::string& text)> on_status;

  // The status line's last text. How the test went is its outcome, not this.
  std::string LastStatus();

  // MainWindowPort.
  ResultList& List() override { return list_; }
  HostCombo& Combo() override { return combo_; }
  void SetStatusText(const std::string& text, bool paint_now = false) override;
  void EnableToolbarButton(CommandId command, bool enable) override;
  bool IsToolbarButtonEnabled(CommandId command) override;
  void SetToolbarButtonImage(CommandId command, int image) override;
  void SendCommand(CommandId command) override;
  void RunOnWindowThread(const std::function<void()>& fn) override;
  void WaitServingWorkers(const std::function<bool()>& done) override;

  // TraceSink.
  bool OnTraceStart(const std::shared_ptr<TraceRequest>& request) override;
  void OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) override;
  void PostEnd(const std::shared_ptr<TraceRequest>& request, uint32_t end_code) override;
  void OnTraceDone(const TraceRequest& request) override;

 private:
  NetServices net_;
  ProbeSettings settings_;
  PollState poll_;
  WindowLock window_lock_;  // the window thread
  MemoryResultList list_{&window_lock_};
  MemoryHostCombo combo_{&window_lock_};
  std::vector<CommandId> disabled_buttons_;
  std::string last_status_;

  // The traces that may still call this window; its waits are woken through it.
  TraceGate traces_;

  // Last: it is shut down (and its thread joined) before the members it uses go.
  PollEngine engine_;
};

}  // namespace zl

// Continuous polling: one thread for the life of the window that pings the listed rows over and
// over and keeps each row's running figures in the list's rows (core/listed_row.h): the window's
// list, or rows the engine is handed instead (PollRowsOf).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "core/poll_port.h"
#include "core/poll_state.h"
#include "core/probe_settings.h"
#include "core/window_port.h"
#include "monitor/rtt_history.h"
#include "platform/echo_service.h"
#include "platform/net_services.h"
#include "record/sample_sink.h"

namespace zl {

class PollEngine {
 public:
  // Polls the window's list and shows itself on the window.
  PollEngine(MainWindowPort& window, ProbeSettings& settings, PollState& poll, NetServices net);
  // Polls `rows` and shows itself through `port`; both outlive the engine.
  PollEngine(PollPort& port, ResultList& rows, ProbeSettings& settings, PollState& poll,
             NetServices net);
  ~PollEngine();  // Shutdown()
  PollEngine(const PollEngine&) = delete;
  PollEngine& operator=(const PollEngine&) = delete;

  // Starts `PollThread` with polling off. False when the thread cannot be made; polling then
  // never turns on.
  bool Start();
  // Stops polling if it runs and ends the thread; safe to call more than once. On the window's
  // thread it keeps serving the thread's requests while it waits.
  void Shutdown();

  // Turns polling on (not with an empty list), or off, waiting until `PollThread` has let go of
  // the list: no longer than the probe in flight. The caller sets the poll range first.
  void TogglePolling();

  bool Running() const { return running_.load(); }

  // The settings polling runs with from the next probe on: `settings` (which must outlive its
  // use here), or the engine's own for null. The Link Test polls with its own settings so, and
  // leaves the user's as they are. From any thread.
  void PollWith(ProbeSettings* settings) { run_settings_ = settings; }
  // The settings polling runs with now.
  ProbeSettings& RunSettings() const {
    ProbeSettings* run = run_settings_.load();
    return run ? *run : settings_;
  }
  // The rows polling probes and writes: `rows` (which must outlive its use here), or the
  // engine's own (the window's list) for null. Changed only while polling is off; its changes
  // are made on the window's thread as the list's are, and the history and the record are fed
  // as for the list's, by the rows' numbers.
  void PollRowsOf(ResultList* rows) { rows_ = rows; }
  // The rows polling probes now.
  ResultList& Rows() const {
    ResultList* rows = rows_.load();
    return rows ? *rows : list_;
  }
  // The polling state the engine runs by.
  PollState& State() const { return poll_; }

  // Where each probe's sample goes, on the window's thread in the step that writes the row's
  // cells; null for none. Set and read on the window's thread only.
  void SetHistory(RttHistory* history) { history_ = history; }
  // Where each probe goes for the record, with the marks of polling turning on and off; null
  // for none. Set before polling first turns on. Handed over in the step that writes the row's
  // cells, so every sample lies between the marks; the sink's calls return at once.
  void SetSampleSink(SampleSink* sink) { sink_ = sink; }
  // What the list's rows were probed for: the drop-down's entry the player chose and the host
  // taken out of it. The record keeps them with every probe, so that the host is found by the
  // name the player knows. From any thread, whenever the list is filled anew.
  void SetListOrigin(std::string entry, std::string target);

 private:
  void PollThread(std::stop_token stop);
  void PollRows(std::stop_token stop);
  // Polls one row; false when the row was passed over (nothing probed).
  bool PollRow(int row);
  // Waits up to `pause` while polling stays on; a stop or a shutdown ends it at once.
  void Pause(std::stop_token stop, std::chrono::milliseconds pause);
  // Runs fn on the window's thread, only while polling is on.
  template <typename Fn>
  void WhilePolling(Fn fn);

  PollPort& window_;
  ResultList& list_;  // the rows polled when none are handed over
  ProbeSettings& settings_;
  std::atomic<ProbeSettings*> run_settings_{nullptr};  // null: settings_
  std::atomic<ResultList*> rows_{nullptr};             // null: list_
  PollState& poll_;
  NetServices net_;
  RttHistory* history_ = nullptr;
  std::atomic<SampleSink*> sink_{nullptr};
  std::mutex origin_mu_;  // guards the two below
  std::string origin_entry_, origin_target_;
  // The polling thread's echo service, kept while polling runs so each probe reuses its socket.
  std::unique_ptr<EchoHandle> echo_;
  std::atomic<bool> running_{false};
  std::atomic<bool> finished_{false};
  // Guards the changes of the poll state that wake `PollThread`: it sleeps on the condition
  // while idle and during the pauses, and wakes only for those and for the shutdown.
  std::mutex mu_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace zl

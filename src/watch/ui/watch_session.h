// One route watch as the window runs it: the engine on its own thread, the route's live view,
// the tray icon and the alerts. The engine's calls come on its thread and are handed to the
// window's thread here; everything else runs on the window's thread. The engine, the tray and
// the notifier are handed in, so that window tests run a scripted watch with fakes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "evidence/ui/report_record.h"
#include "evidence/ui/report_saver.h"
#include "evidence/ui/report_span_dialog.h"
#include "history/view/history_window.h"
#include "history/view/history_window_factory.h"
#include "settings/watch_settings.h"
#include "watch/alert_policy.h"
#include "watch/route_observer.h"
#include "watch/ui/desktop_notifier.h"
#include "watch/ui/route_view_window.h"
#include "watch/ui/watch_tray.h"
#include "watch/watch_options.h"

namespace zl {

// A running watch: it ends when this goes (the destructor returns once the engine's thread has
// made its last call).
class WatchRun {
 public:
  virtual ~WatchRun() = default;
};
// What a watch is started with: its options, whom it tells (the observer outlives the run), and
// what a second instance's request to show the watch calls, from any thread.
struct WatchRunRequest {
  WatchOptions options;
  RouteObserver* observer = nullptr;
  std::function<void()> show;
};
// Starts a watch; nullptr, with *refusal saying why in a sentence, when it cannot start (another
// watch of this user runs, say).
using WatchRunFactory =
    std::function<std::unique_ptr<WatchRun>(const WatchRunRequest& request, std::string* refusal)>;

// The server's figures over the last minute as the alerts judge them, from a snapshot: none
// while the route has not reached the server yet. started is whether a full minute has passed.
std::optional<LinkMinute> ServerMinute(const RouteSnapshot& snapshot, bool full_minute);
// The tray's tooltip: the host, and the server's median, jitter and loss of the last minute.
QString TrayTooltip(const QString& host, const RouteSnapshot& snapshot);

class WatchSession : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    WatchRunFactory start_run;
    std::unique_ptr<WatchTray> tray;
    std::unique_ptr<DesktopNotifier> notifier;
    std::function<std::chrono::steady_clock::time_point()> clock = [] {
      return std::chrono::steady_clock::now();
    };
    // The record the watch writes to, for its report and its Route History; none: no record.
    ReportRecordFinder record;
    HistoryWindowFactory history_factory;
    // The report's questions and the desktop it saves through (each part: the desktop's own
    // where empty), and its clock, UTC.
    AskReportSpan ask_span;
    ReportSaveDesktop report_desktop;
  };

  explicit WatchSession(Parts parts, QObject* parent = nullptr);
  ~WatchSession() override;

  // Starts watching options.host (a watch that runs stops first) and shows the view. False when
  // the engine cannot start; refusal() says why.
  bool Start(const WatchOptions& options, const WatchSettings& settings);
  const QString& refusal() const { return refusal_; }
  void Stop();
  bool Running() const { return run_ != nullptr; }
  const QString& host() const { return host_; }
  // The settings dialog's changes reach a running watch's alerts at once.
  void ApplySettings(const WatchSettings& settings);

  // The view, brought to the front.
  void ShowView();
  // The tray icon shown or taken away.
  void ShowTray(bool shown);
  bool TrayAvailable() const;

  // "Save a report...", from the tray while the watch runs and from the view once it has ended:
  // the whole watch (its last 24 hours at most) or its last minutes, as the user chooses.
  void SaveReport();
  ReportSaver* report_saver() const { return saver_; }
  // "Route History...": the Latency History window's Route view of the watched route. Null when
  // the chart cannot be had (after a warning).
  HistoryWindow* OpenRouteHistory();

  RouteViewWindow* view() const { return view_.get(); }
  WatchTray* tray() const { return tray_.get(); }

  // The tray's menu, answered by the main window; on_open also answers another instance's
  // request to show the watch.
  std::function<void()> on_open;
  std::function<void()> on_quit;
  // The watch stopped (by the user or by itself).
  std::function<void()> on_ended;

 private:
  class Feed;
  void OnSnapshot(const RouteSnapshot& snapshot);
  void OnEnded();

  Parts parts_;
  std::unique_ptr<WatchTray> tray_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<RouteViewWindow> view_;
  // The Route History window last opened, and for which host.
  QPointer<HistoryWindow> route_history_;
  QString route_history_host_;
  std::unique_ptr<Feed> feed_;
  AlertPolicy alerts_;
  WatchSettings settings_;
  QString host_;
  QString refusal_;
  std::chrono::steady_clock::time_point started_{};
  // The watch's time in UTC: its start, and its end (0 while it runs).
  int64_t began_ms_ = 0, ended_ms_ = 0;
  ReportSaver* saver_ = nullptr;  // the view's
  // Which watch a queued call belongs to: one posted by a watch since stopped is dropped.
  uint64_t generation_ = 0;
  // Declared last: it goes first, so the engine's thread has ended before anything it tells.
  std::unique_ptr<WatchRun> run_;
};

}  // namespace zl

// The main window's side of the route watch: the Watch command (start watching the drop-down's
// host, or bring up the watch that runs), the close that leaves a running watch in the tray (or
// asks, where the desktop has no tray), the tray's Open, Stop Watching and Quit, the settings of
// [Watch] with the log-in's autostart entry, and the start in the tray at log-in.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "core/probe_settings.h"
#include "settings/watch_settings.h"
#include "watch/ui/watch_session.h"

namespace zl {

// What the window's owner may replace (the window tests do).
struct WatchSideOptions {
  // The engine's runs; none: the machine's (RouteWatchRuns).
  WatchRunFactory runs;
  // The tray and the notifier; none: the desktop's.
  std::function<std::unique_ptr<WatchTray>()> make_tray;
  std::function<std::unique_ptr<DesktopNotifier>()> make_notifier;
  // The box that says, the first time, that the watch goes on in the tray.
  std::function<void(QWidget* window, const QString& text)> tell_in_tray;
  // The question, where the desktop has no tray, whether to stop watching; true: stop.
  std::function<bool(QWidget* window, const QString& text)> ask_stop;
  // The program the log-in's entry starts; none: this one.
  std::string program_path;
  // The report's question of the span and its file dialog; none: the window's own.
  AskReportSpan ask_report_span;
  ReportSaveDesktop report_desktop;
};

class WatchSide {
 public:
  struct Window {
    QMainWindow* window;
    std::string settings_file;      // ZEPHLINK.INI
    const ProbeSettings* settings;  // the user's (a Link Test swaps in its own meanwhile)
    std::function<void(const QString&)> show_status;
    std::function<void()> exit;  // File, Exit
    // The record the watch writes to (its report and Route History read it), and the charts.
    ReportRecordFinder record = {};
    HistoryWindowFactory history_factory = {};
  };
  WatchSide(Window window, WatchSideOptions options, WatchRunFactory machine_runs);
  ~WatchSide();

  // The Watch command: a watch of `host` starts, or the one that runs shows.
  void Watch(const std::string& host);
  bool Running() const;
  // Made with the first watch: a window that never watches makes no tray icon.
  WatchSession& Session();

  // What the window's close does while a watch runs.
  enum class Close {
    kClose,     // the window closes (and the watch with it)
    kToTray,    // hidden, the watch going on in the tray
    kMinimise,  // no tray: the user chose to keep watching; the window is minimised
  };
  // `exiting`: File, Exit or the tray's Quit, which always close.
  Close OnClose(bool exiting);
  // The window is closing for good: the watch ends.
  void Shutdown();

  // The settings dialog stored new values: the running watch's alerts take them (a new interval
  // starts the watch of the same host again), the log-in's entry is made or removed, and
  // [Watch] is saved.
  void ApplySettings(const WatchSettings& before, const WatchSettings& after);
  WatchSettings Settings() const { return ReadWatchSettings(window_.settings_file); }

  // Started at log-in: watch `host` from the tray, or minimised where there is no tray.
  void StartInTray(const std::string& host);

 private:
  void ToTray();
  void Reopen();

  Window window_;
  WatchSideOptions options_;
  WatchRunFactory machine_runs_;
  std::unique_ptr<WatchSession> session_;
  bool in_tray_ = false;
};

}  // namespace zl

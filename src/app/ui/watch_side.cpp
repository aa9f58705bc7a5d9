/*
 * Ties one lazily made WatchSession to the main window and to the settings file. Watch, OnClose,
 * ApplySettings and StartInTray decide from Running() and TrayAvailable() whether to start, show,
 * hide or restart the watch, while the session calls back through on_open, on_quit and on_ended.
 * ToTray and Reopen are the pair that hides and restores the windows, and in_tray_ records which
 * came last, so that a watch ending in the tray brings the window back. Settings are read from the
 * file at each use rather than cached, so a change must be written before Watch is called.
 */
#include "app/ui/watch_side.h"

#include <QMessageBox>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "watch/autostart_entry.h"
#include "watch/ui/desktop_notifier.h"
#include "watch/ui/watch_tray.h"

namespace zl {

WatchSide::WatchSide(Window window, WatchSideOptions options, WatchRunFactory machine_runs)
    : window_(std::move(window)),
      options_(std::move(options)),
      machine_runs_(std::move(machine_runs)) {
  if (!options_.tell_in_tray) {
    options_.tell_in_tray = [](QWidget* parent, const QString& text) {
      QMessageBox::information(parent, QStringLiteral("Route Watch"), text);
    };
  }
  if (!options_.ask_stop) {
    options_.ask_stop = [](QWidget* parent, const QString& text) {
      return QMessageBox::question(parent, QStringLiteral("Route Watch"), text,
                                   QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    };
  }
  if (options_.program_path.empty()) {
    // This very program, by the name it was installed or built under.
    std::error_code error;
    // The error_code overload reports a failed read instead of throwing; the path is then built
    // from the executable's directory.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    options_.program_path = error ? ExecutableDirectory() + "zephlink" : self.string();
  }
}

WatchSession& WatchSide::Session() {
  if (session_) return *session_;
  WatchSession::Parts parts;
  parts.start_run = options_.runs ? options_.runs : machine_runs_;
  parts.tray = options_.make_tray ? options_.make_tray() : std::make_unique<QtWatchTray>();
  parts.notifier =
      options_.make_notifier ? options_.make_notifier() : std::make_unique<FreedesktopNotifier>();
  parts.record = window_.record;
  parts.history_factory = window_.history_factory;
  parts.ask_span = options_.ask_report_span;
  parts.report_desktop = options_.report_desktop;
  session_ = std::make_unique<WatchSession>(std::move(parts));
  // These callbacks capture this, which stays put: the unique_ptr member rules out copying and the
  // declared destructor rules out an implicit move.
  session_->on_open = [this] { Reopen(); };
  session_->on_quit = [this] {
    if (window_.exit) window_.exit();
  };
  session_->on_ended = [this] {
    // Nothing would be left on the screen of a window hidden in the tray.
    if (in_tray_) Reopen();
  };
  return *session_;
}

WatchSide::~WatchSide() { Shutdown(); }

bool WatchSide::Running() const { return session_ && session_->Running(); }

void WatchSide::Watch(const std::string& host) {
  Session();
  // Tested before the host, so an empty host still brings up a running watch.
  if (Running()) {
    session_->ShowView();
    return;
  }
  if (host.empty()) {
    window_.show_status(QStringLiteral("Type or choose a host to watch."));
    return;
  }
  const WatchSettings settings = Settings();
  WatchOptions options =
      WatchOptionsFrom(*window_.settings, host, static_cast<uint32_t>(settings.interval_ms));
  if (session_->Start(options, settings))
    window_.show_status(
        QStringLiteral("Watching the route to %1.").arg(QString::fromStdString(host)));
  else
    window_.show_status(session_->refusal());
}

WatchSide::Close WatchSide::OnClose(bool exiting) {
  if (exiting || !Running()) return Close::kClose;
  if (session_->TrayAvailable()) {
    WatchSettings settings = Settings();
    if (!settings.tray_told) {
      options_.tell_in_tray(
          window_.window,
          QStringLiteral("Zephlink goes on watching the route to %1 in the tray. Its icon there "
                         "opens the window again, stops watching, or quits.")
              .arg(session_->host()));
      // Written back at once, so the next close into the tray skips the box.
      settings.tray_told = true;
      WriteWatchSettings(window_.settings_file, settings);
    }
    ToTray();
    return Close::kToTray;
  }
  if (options_.ask_stop(window_.window,
                        QStringLiteral("Zephlink is watching the route to %1. Stop watching and "
                                       "close? (No keeps watching, the window minimised.)")
                            .arg(session_->host()))) {
    return Close::kClose;
  }
  window_.window->showMinimized();
  return Close::kMinimise;
}

void WatchSide::ToTray() {
  // Needs an existing session. The tray icon is shown before both windows are hidden, so a way
  // back is there first.
  in_tray_ = true;
  session_->ShowTray(true);
  session_->view()->hide();
  window_.window->hide();
}

void WatchSide::Reopen() {
  in_tray_ = false;
  session_->ShowTray(false);
  window_.window->showNormal();
  window_.window->raise();
  window_.window->activateWindow();
  if (Running()) session_->ShowView();
}

void WatchSide::Shutdown() {
  if (!session_) return;
  // Dropped before Stop, or a watch ended from the tray would reopen the window that is closing.
  // session_ itself is kept, so the destructor's later call runs these steps again.
  session_->on_ended = nullptr;
  session_->Stop();
  session_->ShowTray(false);
  session_->view()->close();
}

void WatchSide::ApplySettings(const WatchSettings& before, const WatchSettings& after) {
  if (session_) session_->ApplySettings(after);
  if (before == after) return;
  WatchSettings saved = after;
  // The file's flag wins over the caller's copy, so saving other settings cannot bring the tray
  // message back.
  saved.tray_told = Settings().tray_told;
  WriteWatchSettings(window_.settings_file, saved);
  // Going from 1000 to 250 ms, for example, restarts the watch. The host is copied first, and Stop
  // must precede Watch, which would only show the view of a running watch. Watch rereads the
  // interval from the file saved above.
  if (Running() && before.interval_ms != after.interval_ms) {
    const std::string host = session_->host().toStdString();
    session_->Stop();
    Watch(host);
  }
  // The entry is touched only when the flag changed; a false result is reported in the status
  // line.
  if (before.start_at_login != after.start_at_login &&
      !SetAutostartEntry(after.start_at_login, options_.program_path)) {
    window_.show_status(after.start_at_login
                            ? QStringLiteral("The log-in's start could not be written to %1.")
                                  .arg(QString::fromStdString(AutostartEntryPath()))
                            : QStringLiteral("The log-in's start could not be removed from %1.")
                                  .arg(QString::fromStdString(AutostartEntryPath())));
  }
}

void WatchSide::StartInTray(const std::string& host) {
  Watch(host);
  // Without a running watch there is nothing to keep in the tray, so the window appears, with the
  // reason Watch put in its status.
  if (!Running()) {
    window_.window->show();
    return;
  }
  if (session_->TrayAvailable()) {
    ToTray();
  } else {
    window_.window->showMinimized();
    session_->view()->hide();
  }
}

}  // namespace zl

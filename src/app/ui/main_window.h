// Zephlink's main window: the host drop-down, the result list, the progress bar, the status
// line, the two view modes, and the start-up and close sequences. Its rooms: the toolbar and the
// menus (command_bars.h), the command table (command_table.cpp), the workers' calls and traces
// (window_workers.h), the Link Test's side (link_test_side.h), the latency charts
// (chart_windows.h), the record of polling (window_recording.h), and what is saved between
// sessions (window_settings.h).
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/chart_windows.h"
#include "app/ui/command_bars.h"
#include "app/ui/link_test_controls.h"
#include "app/ui/link_test_side.h"
#include "app/ui/qt_host_combo.h"
#include "app/ui/qt_result_list.h"
#include "app/ui/result_tree_widget.h"
#include "app/ui/watch_side.h"
#include "app/ui/window_recording.h"
#include "app/ui/window_settings.h"
#include "app/ui/window_workers.h"
#include "core/dialog_unit_conversion.h"
#include "core/poll_state.h"
#include "core/probe_settings.h"
#include "core/window_port.h"
#include "history/view/history_window_factory.h"
#include "hostinfo/whois_client.h"
#include "linktest/link_test_thread.h"
#include "monitor/poll_engine.h"
#include "platform/net_services.h"
#include "probe/probe_context.h"
#include "settings/settings_store.h"
#include "widgets/url_opener.h"

namespace zl {

class MainWindow : public QMainWindow, public MainWindowPort, private LinkTestControls {
  Q_OBJECT

 public:
  struct Options {
    DataFiles files;
    NetServices net;
    long bias_minutes = 0;  // local standard offset (UTC = local + bias)
    // Opens a link with the desktop's handler and hears whether a program took it; tests
    // replace it.
    UrlOpener open_url;
    // Asks whether to download the missing server file; tests replace it.
    std::function<bool(QWidget*)> ask_download;
    // Where the Link Test's report finds this machine's address and name; tests replace it.
    LocalHostSources local_host;
    // Makes the "Latency History" windows: by default through the chart module, loaded when
    // the first one opens; tests build them directly. Without one, a chart says it cannot open.
    HistoryWindowFactory history_factory;
    // The WHOIS server's port and waits; tests point it at servers of their own.
    WhoisLimits whois;
    // The record of polling's file. By default the record's own rule for the program's data
    // files, or beside ZEPHLINK.INI when the files lie elsewhere (as the tests' do); empty for
    // no record. Recording also follows [Record] in ZEPHLINK.INI.
    std::optional<std::string> record_file;
    // Asks whether to clear the record (the settings dialog's "Clear the record..."): a
    // question box unless given; tests answer it.
    std::function<bool(QWidget* dialog, const QString& text)> ask_clear_record;
    // The route watch's engine, tray, notifications and boxes; tests replace them.
    WatchSideOptions watch;
  };
  static Options DefaultOptions();

  explicit MainWindow(Options options);
  ~MainWindow() override;

  // The start-up sequence: settings, polling thread, view mode, nearest server.
  void Start();

  // The command table (command_table.cpp): every toolbar button, menu item and context-menu
  // item.
  void Command(CommandId id);

  // MainWindowPort.
  void SetStatusText(const std::string& text, bool paint_now = false) override;
  ResultList& List() override { return *list_; }
  HostCombo& Combo() override { return *combo_; }
  void EnableToolbarButton(CommandId command, bool enable) override;
  bool IsToolbarButtonEnabled(CommandId command) override;
  void SetToolbarButtonImage(CommandId command, int image) override;
  void SendCommand(CommandId command) override;
  void RunOnWindowThread(const std::function<void()>& fn) override { workers_.Run(fn); }
  void WaitServingWorkers(const std::function<bool()>& done) override { workers_.Wait(done); }

  // State the tests look at.
  bool Advanced() const override { return advanced_.load() != 0; }
  QRect AdvancedRect() const { return advanced_rect_; }
  QString StatusText() const;
  ResultTreeWidget* ResultTree() const { return tree_; }
  QComboBox* HostDropDown() const { return combo_box_; }
  QToolBar* Toolbar() const { return bars_->Toolbar(); }
  QProgressBar* Progress() const { return progress_; }
  QToolButton* LogoButton() const { return bars_->Logo(); }
  QAction* ToolbarAction(CommandId command) const;
  int ToolbarImageOf(CommandId command) const;
  // The settings the probes run with now: the user's, or the Link Test's own while one runs.
  ProbeSettings& Settings() { return poll_engine_->RunSettings(); }
  PollState& Poll() { return poll_; }
  std::shared_ptr<TraceRequest> RunningTrace() const { return workers_.RunningTrace(); }
  // Where the traces started for this window report.
  TraceSink& Traces() { return workers_; }
  DialogBaseUnits BaseUnits() const { return base_units_; }
  // The result list's columns' unit: the window's, widened where a column's values need it.
  DialogBaseUnits ListUnits() const { return list_units_; }
  bool LinkTestRunning() const { return link_test_->Running(); }
  // The polled rows' round trips, and the open "Latency History" windows, one per host.
  RttHistory& History() { return history_->History(); }
  std::vector<HistoryWindow*> HistoryWindows() const { return history_->Windows(); }
  // Opens (or raises) the window of list row `row`'s host; null for a row that does not exist,
  // and after a warning when the chart cannot be had.
  HistoryWindow* OpenLatencyHistory(int row) { return history_->Open(row); }
  // The route watch's side: its session, view and tray.
  WatchSide& Watching() { return *watch_side_; }
  // The simple mode's Watch button, beside Link Test.
  QAction* SimpleWatchAction() const { return bars_->SimpleButton(CommandId::kWatch); }
  // Started at log-in (--tray): the drop-down's host watched from the tray.
  void StartWatchingInTray();
  // What the Link Test does to the command buttons, for the tests of a button of their own.
  void HoldCommandButtonsForTest(bool hold) { HoldCommandButtons(hold); }
  // The report of the last Link Test that reached its results dialog.
  const std::string& LastLinkReport() const { return link_test_->LastReport(); }

  // The record of polling, while the window records; null when it does not.
  Recorder* Record() const { return recording_->Get(); }
  // Where the record is kept (the options' choice or the default), recording or not.
  std::string RecordFile() const { return recording_->File(); }
  // No toolbar toggle on a right-click of the menu bar.
  QMenu* createPopupMenu() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The toolbar with the host drop-down.
  void BuildToolbar();
  void BuildResultList();
  void ApplyViewMode(const std::string* text);
  void LoadSettingsFromFiles(bool apply_placement);
  void SaveSettingsToFiles();
  void ShowStatus(const QString& text);
  // FitOnScreens, keeping what the window asked for where the screens gave it less.
  void FitOnScreensNoting();
  // The menu bar's item of a command; null where the mode has none.
  QAction* MenuItem(CommandId command) const override;
  // LinkTestControls (MenuItem above, Advanced and RunOnWindowThread too).
  void EnableListAndDropDown(bool enable) override;
  // While held, nothing enables the command buttons.
  void HoldCommandButtons(bool hold) override;
  bool WorkersEnded() const override { return workers_.Ended(); }

  // The command table's commands.
  void TogglePolling();
  void PingOrTrace(CommandId id);
  void AbortTrace();
  void DnsLookup();
  void WhoIs(const std::string& host);
  void UpdateServerListCommand();
  // Downloads the server list while the window waits, answering; true when it was replaced.
  bool DownloadServerList();
  void ShowContextMenu(const QPoint& pos);
  void OpenCurrentLatencyHistory();
  // The settings dialog, with the record's settings and "Prefer IPv6"; its [Record] and
  // [Network] saved in ZEPHLINK.INI.
  void EditSettings();

  Options options_;
  // What the probes' services read the family from ([Network] in ZEPHLINK.INI); before the
  // workers and the polling engine, which read it until they are gone.
  std::atomic<AddressFamily> family_{AddressFamily::kPreferV4};
  ProbeSettings settings_;
  PollState poll_;
  std::atomic<uint16_t> advanced_{0};
  QRect advanced_rect_;
  QRect restored_rect_;     // the window's last rectangle while neither maximised nor minimised
  WantedSize wanted_size_;  // what it asked for where the screens gave it less
  int context_row_ = 0;
  std::string host_name_buffer_;
  DialogBaseUnits base_units_;
  DialogBaseUnits list_units_;
  // Placed before the window manager framed it: placed again once the frame is known.
  bool fit_when_framed_ = false;

  QComboBox* combo_box_ = nullptr;
  ResultTreeWidget* tree_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_label_ = nullptr;
  // The toolbar and the menus; before the workers and the Link Test, which enable its buttons
  // until they are gone.
  std::unique_ptr<CommandBars> bars_;
  bool close_started_ = false;
  bool exiting_ = false;  // File, Exit (or the tray's Quit) asked for this close

  WindowWorkers workers_{this, *this};
  std::unique_ptr<QtResultList> list_;
  std::unique_ptr<QtHostCombo> combo_;
  std::unique_ptr<LatencyHistoryWindows> history_;
  // Outlives the polling thread, which hands to its recorder.
  std::unique_ptr<WindowRecording> recording_;
  std::unique_ptr<PollEngine> poll_engine_;
  ProbeContext probe_context_;
  std::unique_ptr<LinkTestSide> link_test_;
  std::unique_ptr<WatchSide> watch_side_;
};

}  // namespace zl

// Zephlink's main window: the toolbar with the host drop-down and the logo button, the result
// list, the progress bar, the status line and the menus, the command table that hands every
// command to its subsystem, the two view modes, and the start-up and close sequences.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "app/ui/qt_host_combo.h"
#include "app/ui/qt_result_list.h"
#include "app/ui/result_tree_widget.h"
#include "core/dialog_unit_conversion.h"
#include "core/poll_state.h"
#include "core/probe_settings.h"
#include "core/window_port.h"
#include "history/view/history_window.h"
#include "history/view/history_window_factory.h"
#include "hostinfo/whois_client.h"
#include "linktest/link_test.h"
#include "linktest/link_test_window.h"
#include "monitor/poll_engine.h"
#include "monitor/rtt_history.h"
#include "platform/net_services.h"
#include "probe/probe_context.h"
#include "probe/trace_worker.h"
#include "widgets/url_opener.h"

namespace zl {

class MainWindow : public QMainWindow,
                   public MainWindowPort,
                   public TraceSink,
                   public LinkTestWindow {
  Q_OBJECT

 public:
  struct Options {
    SettingsFiles files;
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
  };
  static Options DefaultOptions();

  explicit MainWindow(Options options);
  ~MainWindow() override;

  // The start-up sequence: settings, polling thread, view mode, nearest server.
  void Start();

  // The command table: every toolbar button, menu item and context-menu item.
  void Command(int id);

  // MainWindowPort.
  void SetStatusText(const std::string& text, bool paint_now = false) override;
  ResultList& List() override { return *list_; }
  HostCombo& Combo() override { return *combo_; }
  void EnableToolbarButton(int command, bool enable) override;
  bool IsToolbarButtonEnabled(int command) override;
  void SetToolbarButtonImage(int command, int image) override;
  void SendCommand(int command) override;
  void RunOnWindowThread(const std::function<void()>& fn) override;
  void WaitServingWorkers(const std::function<bool()>& done) override;

  // TraceSink.
  bool OnTraceStart(const std::shared_ptr<TraceRequest>& request) override;
  void OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) override;
  void PostEnd(const std::shared_ptr<TraceRequest>& request, uint32_t end_code) override;
  void OnTraceDone(const TraceRequest& request) override;

  // LinkTestWindow.
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPosition(int position) override;
  // The bar alone shows the test's progress; the status line says what it is doing.
  void SetProgressStep(const LinkTestStep&) override {}
  void EnableListAndDropDown(bool enable) override;
  void HoldCommandButtons(bool hold) override;
  bool EnableMenuItems(int menu_position, const std::vector<int>& item_positions,
                       bool enable) override;
  bool AdvancedMode() override { return Advanced(); }
  void TogglePolling() override;
  VerdictAnswer ShowVerdict(const std::string& text, bool ask) override;
  void ShowResults(const LinkReportParts& report) override;
  void LinkTestEnded() override;

  // State the tests look at.
  bool Advanced() const { return advanced_.load() != 0; }
  QRect AdvancedRect() const { return advanced_rect_; }
  QString StatusText() const;
  ResultTreeWidget* ResultTree() const { return tree_; }
  QComboBox* HostDropDown() const { return combo_box_; }
  QToolBar* Toolbar() const { return toolbar_; }
  QProgressBar* Progress() const { return progress_; }
  QToolButton* LogoButton() const { return logo_; }
  QAction* ToolbarAction(int command) const;
  int ToolbarImageOf(int command) const;
  ProbeSettings& Settings() { return settings_; }
  PollState& Poll() { return poll_; }
  std::shared_ptr<TraceRequest> RunningTrace() const { return running_trace_; }
  DialogBaseUnits BaseUnits() const { return base_units_; }
  // The result list's columns' unit: the window's, widened where a column's values need it.
  DialogBaseUnits ListUnits() const { return list_units_; }
  bool LinkTestRunning() const { return link_test_ && link_test_->Running(); }
  // The polled rows' round trips, and the open "Latency History" windows, one per host.
  RttHistory& History() { return history_; }
  std::vector<HistoryWindow*> HistoryWindows() const;
  // Opens (or raises) the window of list row `row`'s host; null for a row that does not exist,
  // and after a warning when the chart cannot be had.
  HistoryWindow* OpenLatencyHistory(int row);
  // The report of the last Link Test that reached its results dialog.
  const std::string& LastLinkReport() const { return last_link_report_; }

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
  void BuildToolbar();
  void BuildResultList();
  void ApplyViewMode(const std::string* text);
  void BuildMenu();
  void ApplyPlacement(const WindowValues& values);
  // The window manager's frame around the window; before the window has one, an allowance for
  // a title bar.
  QMargins FrameMargins() const;
  // Moves, and if need be shrinks, the window so that it lies within the screens' work areas.
  void FitOnScreens();
  void LoadSettingsFromFiles(bool apply_placement);
  void SaveSettingsToFiles();
  void PingOrTrace(int id);
  void DnsLookup();
  void WhoIs(const std::string& host);
  void UpdateServerListCommand();
  // Downloads the server list while the window waits, answering; true when it was replaced.
  bool DownloadServerList();
  void ShowContextMenu(const QPoint& pos);
  void ShowStatus(const QString& text);
  // Host, address and hop of a list row, as a chart names its line.
  std::string RowName(int row) const;
  // Gives every listed row's history its row's name, before the rows may go.
  void NameHistoryRows();
  // Keeps the history's row numbers in step with the list's, in the step that changes it.
  void FollowListChanges();
  void CloseHistoryWindows();
  // Serves the workers' calls on the window's thread, without user input, until done(); it
  // sleeps between events, so whatever makes done() true must come with an event.
  void ServeWorkersUntil(const std::function<bool()>& done);
  // Aborts every trace that may still call the window and waits until each has made its last
  // call; stops the polling thread. From here on the window takes no reports.
  void EndWorkers();
  // Ends the Link Test's verdict box (as No) and its results dialog with what it opened.
  void DismissLinkTestModals();

  Options options_;
  ProbeSettings settings_;
  PollState poll_;
  std::atomic<uint16_t> advanced_{0};
  QRect advanced_rect_;
  QRect restored_rect_;  // the window's last rectangle while neither maximised nor minimised
  std::shared_ptr<TraceRequest> running_trace_;
  int context_row_ = 0;
  std::string host_name_buffer_;
  DialogBaseUnits base_units_;
  DialogBaseUnits list_units_;
  // Placed before the window manager framed it: placed again once the frame is known.
  bool fit_when_framed_ = false;

  QToolBar* toolbar_ = nullptr;
  QComboBox* combo_box_ = nullptr;
  QToolButton* logo_ = nullptr;
  ResultTreeWidget* tree_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_label_ = nullptr;
  std::map<int, QAction*> actions_;
  std::map<int, int> images_;
  std::map<int, QAction*> hidden_in_simple_;
  QAction* poll_separator_ = nullptr;
  QAction* history_item_ = nullptr;              // acts on the list, so locked with it
  std::vector<QPointer<QObject>> menu_objects_;  // the menus and items of the menu bar
  std::unique_ptr<QtResultList> list_;
  std::unique_ptr<QtHostCombo> combo_;
  RttHistory history_;
  std::map<std::string, QPointer<HistoryWindow>> history_windows_;  // by host and address
  std::unique_ptr<PollEngine> poll_engine_;
  ProbeContext probe_context_;
  bool commands_held_ = false;  // the Link Test holds the command buttons disabled
  bool close_started_ = false;
  bool closing_ = false;  // reports of workers are dropped

  // Every trace that may still call the window, from before its worker runs until its last
  // call; the condition wakes waits on other threads whenever a worker's call has been served.
  std::mutex workers_mu_;
  std::condition_variable workers_cv_;
  std::vector<std::shared_ptr<TraceRequest>> live_traces_;
  bool refusing_traces_ = false;

  std::unique_ptr<LinkTestRunner> link_test_;
  int link_test_modal_depth_ = 0;  // the test's box or dialog is open on this thread
  QPointer<QMessageBox> verdict_box_;
  bool close_after_link_test_ = false;
  std::string last_link_report_;
};

}  // namespace zl

#include "app/ui/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/ui/artwork.h"
#include "app/ui/command_bars.h"
#include "app/ui/eliding_header.h"
#include "app/ui/host_text_validator.h"
#include "app/ui/result_tree_widget.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/window_settings.h"
#include "core/command_ids.h"
#include "core/data_files.h"
#include "core/string_table.h"
#include "evidence/ui/report_record.h"
#include "platform/profile_file.h"
#include "platform/time_zone.h"
#include "serverlist/nearest_server.h"
#include "settings/dialog_settings.h"
#include "watch/ui/route_watch_run.h"
#include "widgets/dialog_units.h"
#include "widgets/waited_work.h"

namespace zl {
namespace {

constexpr char kStartText[] = "Zephlink started.  Press \"Link Test\" to begin.";
constexpr int kTemplateWidthDu = 421;
constexpr int kTemplateHeightDu = 193;
constexpr int kComboWidthDu = 150;
constexpr int kDefaultColumnWidthsDu[kResultColumns] = {84, 47, 18, 30, 28, 26, 28, 46};

}  // namespace

MainWindow::Options MainWindow::DefaultOptions() {
  Options o;
  o.files = DefaultDataFiles();
  o.net = SystemNetServices();
  o.bias_minutes = StandardBiasMinutes();
  o.open_url = OpenUrlOnDesktop;
  o.ask_download = [](QWidget* parent) {
    return QMessageBox::question(
               parent, "Server File Missing",
               "Morvane Server List not found.  Would you like to retrieve it now?  (This "
               "requires an active internet connection)",
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  o.history_factory = ModuleHistoryWindowFactory(DefaultHistoryModulePaths());
  return o;
}

MainWindow::MainWindow(Options options) : options_(std::move(options)) {
  setWindowTitle("Morvane Trace Utility");
  setWindowIcon(ProgramIcon());
  setAccessibleName("Morvane Trace Utility");
  const DialogUnits units(QApplication::font());
  base_units_ = {units.base_x(), units.base_y()};

  BuildToolbar();
  BuildResultList();
  progress_ = new QProgressBar;
  progress_->setAccessibleName("Link Test progress");
  progress_->setTextVisible(false);
  progress_->setRange(0, 30);
  progress_->setValue(0);
  progress_->hide();
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 1);
  layout->setSpacing(0);
  layout->addWidget(tree_);
  layout->addWidget(progress_);
  setCentralWidget(central);

  // The label's own text is what assistive technology reads (and hears change); the bar around
  // it carries the name.
  status_label_ = new QLabel;
  status_label_->setTextFormat(Qt::PlainText);
  statusBar()->setAccessibleName("Status");
  statusBar()->addWidget(status_label_, 1);

  list_ = std::make_unique<QtResultList>(tree_, [] {
    std::vector<QIcon> icons;
    for (int r = 0; r < 8; ++r) icons.push_back(RatingIcon(r));
    return icons;
  }());
  combo_ = std::make_unique<QtHostCombo>(combo_box_);
  history_ =
      std::make_unique<LatencyHistoryWindows>(this, tree_, list_.get(), options_.history_factory);
  history_->SetRecordFile(
      WindowRecording::FileFor(options_.record_file, options_.files.settings_file));
  // Every probe of this window reads the family the settings chose when it starts.
  options_.net.family = &family_;
  probe_context_ = ProbeContext{this, &settings_, &poll_, options_.net, &workers_};
  poll_engine_ = std::make_unique<PollEngine>(*this, settings_, poll_, options_.net);
  recording_ = std::make_unique<WindowRecording>(
      *this, *poll_engine_, poll_, [this] { return close_started_; },
      WindowRecording::Options{options_.record_file, options_.files.settings_file,
                               options_.ask_clear_record});
  // The record the window's reports read (the watch's and the Link Test's results dialog's):
  // its file, and its writer, flushed first.
  const ReportRecordFinder record_finder = [this] {
    return ReportRecord{recording_->File(), recording_->Shared()};
  };
  ReportRecordSource::Attach(this, record_finder);
  // Before the Link Test takes it: the rows the test fills are polled and recorded as well.
  probe_context_.list_filled = [this](const std::string& entry, const std::string& host) {
    poll_engine_->SetListOrigin(entry, host);
  };
  poll_engine_->SetHistory(&history_->History());
  watch_side_ = std::make_unique<WatchSide>(
      WatchSide::Window{this, options_.files.settings_file, &settings_,
                        [this](const QString& text) { ShowStatus(text); },
                        [this] { Command(CommandId::kExit); }, record_finder,
                        options_.history_factory},
      options_.watch, RouteWatchRuns(options_.net, [this]() -> std::shared_ptr<SampleSink> {
        return recording_->Shared();
      }));
  LinkTestContext link_test_context;
  link_test_context.combo = combo_.get();
  link_test_context.net = probe_context_.net;
  link_test_context.list_filled = probe_context_.list_filled;
  link_test_context.units = list_units_;
  link_test_context.local_host = options_.local_host;
  link_test_context.poll_engine = poll_engine_.get();
  link_test_ = std::make_unique<LinkTestSide>(
      static_cast<LinkTestControls&>(*this),
      LinkTestSide::Parts{
          this, progress_, this, list_.get(), combo_.get(), history_.get(), options_.net.resolver,
          options_.open_url, options_.history_factory, base_units_,
          [this](const LinkTestOutcome& outcome) { recording_->AddLinkTest(outcome); }},
      link_test_context);

  // Wide enough for every column at its default width, where the screen has the room.
  int columns = 2 * tree_->frameWidth() +
                tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
  for (int c = 0; c < kResultColumns; ++c) columns += tree_->columnWidth(c);
  resize(std::max<int>(DialogUnitsToPixelsX(kTemplateWidthDu, base_units_), columns),
         DialogUnitsToPixelsY(kTemplateHeightDu, base_units_));
  if (QScreen* s = QApplication::primaryScreen()) {
    QRect avail = s->availableGeometry();
    move(avail.center() - rect().center());
    FitOnScreensNoting();
  }
}

MainWindow::~MainWindow() {
  StopWaitedWork();
  link_test_->Runner().Stop();
  workers_.End();
  poll_engine_->Shutdown();
  recording_->End();
}

void MainWindow::EditSettings() {
  const DialogSettings before = ReadDialogSettings(options_.files.settings_file);
  DialogSettings after = before;
  const WatchSettings watch_before = watch_side_->Settings();
  WatchSettings watch = watch_before;
  if (!RunSettingsDialog(this, settings_, recording_->DialogPart(&after.record), &after.network,
                         &watch))
    return;
  watch_side_->ApplySettings(watch_before, watch);
  // The probes started from now on go by it, saved or not.
  family_ = PreferredFamily(after.network);
  // A file that cannot be read is not the dialog's to change, nor is the recorder then.
  if (SaveDialogSettings(options_.files.settings_file, before, after) ==
      DialogSettingsSaved::kUnreadable)
    return;
  recording_->Apply(before.record, after.record);
}

void MainWindow::StartWatchingInTray() { watch_side_->StartInTray(HostNameFromEntry(*combo_)); }

void MainWindow::BuildToolbar() {
  // The host drop-down sits between Link Test and the other buttons, 4 pixels free each side.
  auto* holder = new QWidget;
  auto* h = new QHBoxLayout(holder);
  h->setContentsMargins(4, 0, 4, 0);
  combo_box_ = new QComboBox;
  combo_box_->setEditable(true);
  combo_box_->setInsertPolicy(QComboBox::NoInsert);
  combo_box_->setMaxVisibleItems(12);
  combo_box_->setAccessibleName("Host");
  combo_box_->lineEdit()->setAccessibleName("Host");
  combo_box_->setToolTip("Game server or any host name or address");
  combo_box_->setFixedWidth(DialogUnitsToPixelsX(kComboWidthDu, base_units_));
  combo_box_->lineEdit()->setMaxLength(259);
  // The text typed is the host: no inline completion from the list, and Enter does not swap it
  // for a listed entry that differs in letter case. Pasted line breaks are dropped.
  combo_box_->setCompleter(nullptr);
  combo_box_->lineEdit()->installEventFilter(this);
  combo_box_->setValidator(new HostTextValidator(combo_box_));
  h->addWidget(combo_box_);
  bars_ = std::make_unique<CommandBars>(*this, [this](CommandId id) { Command(id); });
  bars_->BuildToolbar(holder);
}

void MainWindow::BuildResultList() {
  tree_ = new ResultTreeWidget;
  tree_->setAccessibleName("Results");
  // A title wider than its column still reads from its start.
  tree_->setHeader(new ElidingHeader(tree_));
  tree_->setColumnCount(kResultColumns);
  QStringList titles;
  for (int c = 0; c < kResultColumns; ++c) titles << ToQt(LoadString(c + 1));
  tree_->setHeaderLabels(titles);
  // The columns keep their widths in dialog units, saved and exported as such; only the unit
  // may be wider than the window's, so that every column shows its usual values whole.
  list_units_ = {tree_->FittingBaseX(kDefaultColumnWidthsDu, base_units_.x), base_units_.y};
  for (int c = 0; c < kResultColumns; ++c) {
    tree_->setColumnWidth(c, DialogUnitsToPixelsX(kDefaultColumnWidthsDu[c], list_units_));
    tree_->headerItem()->setTextAlignment(
        c, (c < 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
  }
  tree_->header()->setSectionsClickable(false);
  tree_->header()->setStretchLastSection(false);
  tree_->setRootIsDecorated(false);
  tree_->setUniformRowHeights(true);
  tree_->setSortingEnabled(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setIconSize(QSize(16, 16));
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, &MainWindow::ShowContextMenu);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { history_->Open(tree_->indexOfTopLevelItem(item)); });
}

void MainWindow::Start() {
  LoadSettingsFromFiles(true);
  family_ = PreferredFamily(ReadDialogSettings(options_.files.settings_file).network);
  // The window manager's frame is known only once the window is shown.
  fit_when_framed_ = true;
  recording_->Start();
  poll_engine_->Start();
  // A notice that came before the window showed (it is shown after Start).
  QTimer::singleShot(0, this, [this] { recording_->ShowNotice(); });
  advanced_rect_ = geometry();
  std::string text = kStartText;
  ApplyViewMode(&text);
  if (combo_->CurrentSelection() < 0) SelectNearestServer(*combo_, options_.bias_minutes);
  // The keys go to the host first, as they always did: the Link Test button before it in the
  // Tab order would otherwise take them.
  combo_box_->setFocus();
}

void MainWindow::ApplyViewMode(const std::string* text) {
  const bool adv = Advanced();
  bars_->BuildMenus(adv, tree_->isEnabled());
  // A maximised window comes back at its restored size, not the maximised one.
  const QRect restored = isMaximized() ? restored_rect_ : QRect();
  if (!adv && isMaximized()) showNormal();

  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint;
  if (adv) flags |= Qt::WindowMaximizeButtonHint;
  if (windowFlags() != flags) {
    bool visible = isVisible();
    // Its own rectangle, not the frame's position: the new native window does not know its
    // frame yet, and would come back lower by the height of its title bar at every switch.
    const QRect client = geometry();
    setWindowFlags(flags);  // hides the window
    setGeometry(client);
    if (visible) show();
  }
  statusBar()->setSizeGripEnabled(adv);
  if (text) ShowStatus(ToQt(*text));

  bars_->ShowMode(adv);
  tree_->setVisible(adv);
  progress_->setVisible(!adv);

  if (adv) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(advanced_rect_.size());
    // Grown from the small window's corner, it may now reach past the screen's edge.
    if (isVisible()) FitOnScreensNoting();
  } else {
    advanced_rect_ = restored.isValid() ? restored : geometry();
    // Just room for the toolbar (Link Test, drop-down, logo), the progress bar and the status
    // line.
    QToolBar* toolbar = bars_->Toolbar();
    toolbar->adjustSize();
    int width = toolbar->sizeHint().width() + 2;
    int height = menuBar()->sizeHint().height() + toolbar->sizeHint().height() +
                 progress_->sizeHint().height() + statusBar()->sizeHint().height() + 2;
    setFixedSize(width, height);
  }
}

void MainWindow::LoadSettingsFromFiles(bool apply_placement) {
  if (!FileExists(options_.files.server_file) && options_.ask_download &&
      options_.ask_download(this)) {
    DownloadServerList();
  }
  LoadedSettings loaded = LoadSettings(options_.files, *combo_, settings_, advanced_);
  if (apply_placement && loaded.window.width != 0) {
    const QSize wanted = PlaceSaved(*this, loaded.window, base_units_);
    wanted_size_.Note(wanted, size());
  }
  ApplyColumnWidths(*tree_, loaded, list_units_);
}

void MainWindow::SaveSettingsToFiles() {
  SaveValues v;
  QRect restored = restored_rect_.isValid() ? restored_rect_ : geometry();
  // A window the screens shrank is saved at the size it asked for, unless the user sized it.
  restored.setSize(wanted_size_.ToSave(restored.size()));
  v.window = SavedPlacement(restored, base_units_);
  v.advanced = advanced_.load();
  v.current_text = combo_->EditText();
  v.column_widths_du = ColumnWidthsDu(*tree_, list_units_);
  SaveSettings(options_.files, *combo_, settings_, v);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A command waiting on the network (this close may be served inside its wait) ends at once.
  StopWaitedWork();
  if (close_started_) {
    // A second close while the first waits for the workers; the first one ends the window.
    event->setAccepted(workers_.Ended());
    return;
  }
  if (link_test_->PutOffClose()) {
    event->ignore();
    return;
  }
  // A running watch goes on in the tray (or, without one, minimised if the user says so); File,
  // Exit always ends it.
  if (watch_side_->OnClose(std::exchange(exiting_, false)) != WatchSide::Close::kClose) {
    event->ignore();
    return;
  }
  close_started_ = true;
  watch_side_->Shutdown();
  // A running Link Test puts the user's settings back before it ends, so the save keeps them.
  link_test_->Runner().Stop();
  SaveSettingsToFiles();
  if (poll_.On()) Command(CommandId::kPoll);
  workers_.End();
  poll_engine_->Shutdown();
  recording_->End();  // writes what polling handed over
  history_->CloseAll();
  event->accept();
}

void MainWindow::FitOnScreensNoting() {
  const QSize wanted = FitOnScreens(*this);
  wanted_size_.Note(wanted, size());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
    restored_rect_ = geometry();
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  if (fit_when_framed_ && isVisible() &&
      (event->type() == QEvent::WindowActivate || event->type() == QEvent::Move) &&
      frameGeometry() != geometry()) {
    fit_when_framed_ = false;
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) FitOnScreensNoting();
  }
  return handled;
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
    restored_rect_ = geometry();
}

QMenu* MainWindow::createPopupMenu() {
  // The only entry would hide the toolbar, and with it Link Test and the drop-down, for good.
  return nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == combo_box_->lineEdit() && event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
      return true;  // does nothing, as in the window
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter and Esc do nothing: the window closes only through its close button or File, Exit.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

QString MainWindow::StatusText() const { return status_label_->text(); }

QAction* MainWindow::ToolbarAction(CommandId command) const { return bars_->Button(command); }

int MainWindow::ToolbarImageOf(CommandId command) const { return bars_->ImageOf(command); }

void MainWindow::SetStatusText(const std::string& text, bool paint_now) {
  RunOnWindowThread([&] {
    ShowStatus(ToQt(text));
    if (paint_now) status_label_->repaint();
  });
}

void MainWindow::ShowStatus(const QString& text) {
  status_label_->setText(text);
  // The label's text is its accessible name; say that it changed, so a screen reader can
  // announce the new status.
  QAccessibleEvent changed(status_label_, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

void MainWindow::EnableToolbarButton(CommandId command, bool enable) {
  RunOnWindowThread([&] { bars_->EnableButton(command, enable); });
}

bool MainWindow::IsToolbarButtonEnabled(CommandId command) {
  bool enabled = false;
  RunOnWindowThread([&] { enabled = bars_->IsButtonEnabled(command); });
  return enabled;
}

void MainWindow::SetToolbarButtonImage(CommandId command, int image) {
  RunOnWindowThread([&] { bars_->SetButtonImage(command, image); });
}

void MainWindow::SendCommand(CommandId command) {
  RunOnWindowThread([&] { Command(command); });
}

void MainWindow::TogglePolling() { poll_engine_->TogglePolling(); }

QAction* MainWindow::MenuItem(CommandId command) const { return bars_->MenuItem(command); }

void MainWindow::EnableListAndDropDown(bool enable) {
  tree_->setEnabled(enable);
  combo_box_->setEnabled(enable);
  bars_->EnableListItems(enable);
}

void MainWindow::HoldCommandButtons(bool hold) { bars_->HoldCommandButtons(hold); }

}  // namespace zl

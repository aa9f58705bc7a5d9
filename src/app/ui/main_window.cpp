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
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/artwork.h"
#include "app/ui/eliding_header.h"
#include "app/ui/host_text_validator.h"
#include "app/ui/result_tree_widget.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/window_settings.h"
#include "core/command_ids.h"
#include "core/data_files.h"
#include "core/string_table.h"
#include "linktest/link_report.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/time_zone.h"
#include "record/record_location.h"
#include "record/record_settings.h"
#include "serverlist/nearest_server.h"
#include "settings/network_settings.h"
#include "widgets/dialog_units.h"
#include "widgets/waited_work.h"

namespace zl {
namespace {

constexpr char kStartText[] = "Zephlink started.  Press \"Link Test\" to begin.";
constexpr int kTemplateWidthDu = 421;
constexpr int kTemplateHeightDu = 193;
constexpr int kComboWidthDu = 150;
constexpr int kDefaultColumnWidthsDu[kResultColumns] = {84, 47, 18, 30, 28, 26, 28, 46};

// The toolbar's buttons in order: command, picture, tooltip text, and the key that runs the
// command from anywhere in the window.
struct ToolbarButton {
  CommandId command;
  int image;
  int tooltip;
  QKeyCombination shortcut;
};
bool IsCommandButton(CommandId command) {
  return std::find(std::begin(kCommandButtons), std::end(kCommandButtons), command) !=
         std::end(kCommandButtons);
}

// Keys the drop-down's edit field does not take for itself, so they run the command from there
// too (the docs/zephlink.1 manual lists them).
constexpr ToolbarButton kLinkTestButton = {CommandId::kLinkTest, kImgLinkTest, 20000,
                                           Qt::CTRL | Qt::Key_L};
constexpr ToolbarButton kRightButtons[] = {
    {CommandId::kDnsLookup, kImgDnsLookup, 20001, Qt::CTRL | Qt::Key_D},
    {CommandId::kWhoIs, kImgWhoIs, 20002, Qt::CTRL | Qt::Key_I},
    {CommandId::kPing, kImgPing, 20003, Qt::CTRL | Qt::Key_P},
    {CommandId::kTraceroute, kImgTraceroute, 20004, Qt::CTRL | Qt::Key_T},
    {CommandId::kPoll, kImgPoll, 20005, Qt::CTRL | Qt::Key_R}};

// A toolbar button's tooltip as it shows: the button's text, then its key.
QString ShownToolTip(const QAction& action) {
  if (action.shortcut().isEmpty()) return action.toolTip();
  return QStringLiteral("%1 (%2)").arg(action.toolTip(),
                                       action.shortcut().toString(QKeySequence::NativeText));
}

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
  history_ = std::make_unique<LatencyHistoryWindows>(this, tree_, options_.history_factory);
  history_->SetRecordFile(RecordFile());
  // Every probe of this window reads the family the settings chose when it starts.
  options_.net.family = &family_;
  probe_context_ = ProbeContext{this, &settings_, &poll_, options_.net, &workers_};
  poll_engine_ = std::make_unique<PollEngine>(*this, settings_, poll_, options_.net);
  // Before the Link Test takes its copy of the context: its probes fill the list as well.
  probe_context_.list_filled = [this](const std::string& entry, const std::string& host) {
    poll_engine_->SetListOrigin(entry, host);
  };
  poll_engine_->SetHistory(&history_->History());
  link_test_ = std::make_unique<LinkTestSide>(
      *this, LinkTestContext{probe_context_, nullptr, list_units_, options_.local_host,
                             [this](const LinkTestOutcome& outcome) { RecordLinkTest(outcome); }});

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
  recorder_.reset();
}

std::string MainWindow::RecordFile() const {
  if (options_.record_file) return *options_.record_file;
  const std::string& settings_file = options_.files.settings_file;
  const std::string folder = settings_file.substr(0, settings_file.find_last_of('/') + 1);
  // The program's own data files: the record's rule, from the same folder they start from.
  if (folder == DataDirectoryFor(ExecutableDirectory(), DataDirectoryUse::kRead))
    return DefaultRecordFile();
  return folder + kRecordFileName;
}

void MainWindow::StartRecording() {
  ProfileFile ini;
  ReadProfileFile(options_.files.settings_file, &ini);  // unreadable: the defaults
  const RecordSettings settings = LoadRecordSettings(ini);
  const std::string path = RecordFile();
  if (!settings.enabled || path.empty()) return;
  RecorderOptions record;
  record.path = path;
  // The writer opens the record with the first probe handed over, on its own thread; what it
  // has to say of the file (moved aside) is said on the window's. A call queued on the window
  // goes with it; the recorder ends before the window does.
  record.on_notice = [this] {
    QMetaObject::invokeMethod(
        this, [this] { ShowRecordNotice(); }, Qt::QueuedConnection);
  };
  recorder_ = std::make_shared<Recorder>(std::move(record));
  recorder_->SetKeepDays(settings.keep_days);
  poll_engine_->SetSampleSink(recorder_.get());
}

void MainWindow::RecordLinkTest(const LinkTestOutcome& outcome) {
  // A test that never rated the server (no ping, a stop before its polls) leaves no mark.
  if (!recorder_ || !outcome.server) return;
  LinkTestEntry entry;
  entry.time_ms = UtcNowMs();
  entry.host = outcome.server->host_name;
  entry.address = outcome.server->address;
  entry.rating = outcome.verdict ? outcome.verdict->rating : outcome.server->rating;
  if (outcome.report) entry.report = LinkReportText(*outcome.report);
  recorder_->AddLinkTest(std::move(entry));
}

void MainWindow::EditSettings() {
  ProfileFile ini;
  ReadProfileFile(options_.files.settings_file, &ini);
  const RecordSettings before = LoadRecordSettings(ini);
  RecordSettings record = before;
  const NetworkSettings network_before = LoadNetworkSettings(ini);
  NetworkSettings network = network_before;
  SettingsDialog::RecordPart part{&record, nullptr, options_.ask_clear_record};
  if (recorder_) {
    part.clear = [this] {
      // Clearing waits for the writer and the disk: the window keeps answering meanwhile, and a
      // close served then leaves the recorder to the clear until it ends.
      std::shared_ptr<Recorder> recorder = recorder_;
      RunWaitedWork([recorder](const StopSignal&) { recorder->Clear(); });
    };
  }
  if (!RunSettingsDialog(this, settings_, std::move(part), &network)) return;
  // The probes started from now on go by it, saved or not.
  family_ = PreferredFamily(network);
  if (record == before && network == network_before) return;
  // Read again: only [Record] and [Network] change, whatever else the file holds now.
  if (!ReadProfileFile(options_.files.settings_file, &ini)) return;
  if (record != before) SaveRecordSettings(ini, record);
  if (network != network_before) SaveNetworkSettings(ini, network);
  ReplaceFileAtomically(options_.files.settings_file, ini.Text());
  if (record == before) return;
  if (recorder_ && record.keep_days != before.keep_days) recorder_->SetKeepDays(record.keep_days);
  if (record.enabled == before.enabled) return;
  // On the window's thread, where the polling engine hands its samples: none comes between.
  if (!record.enabled && recorder_) {
    if (poll_.On()) recorder_->PollingStopped(UtcNowMs());
    poll_engine_->SetSampleSink(nullptr);
    std::shared_ptr<Recorder> closing(std::move(recorder_));
    RunWaitedWork([closing](const StopSignal&) mutable { closing.reset(); });
  } else if (record.enabled && !recorder_) {
    StartRecording();
    if (recorder_ && poll_.On()) recorder_->PollingStarted(UtcNowMs());
  }
}

void MainWindow::ShowRecordNotice() {
  if (!recorder_ || close_started_) return;
  if (auto notice = recorder_->TakeNotice())
    QMessageBox::information(this, "Morvane Trace Utility", QString::fromStdString(*notice));
}

void MainWindow::BuildToolbar() {
  toolbar_ = addToolBar("Commands");
  toolbar_->setObjectName("toolbar");
  toolbar_->setAccessibleName("Commands");
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  toolbar_->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // A window narrower than the toolbar folds the last buttons behind the toolbar's own "more"
  // button, which Qt leaves without a name; screen readers would announce an unnamed button.
  if (auto* more = toolbar_->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
    more->setAccessibleName(QStringLiteral("More commands"));
    more->setToolTip(QStringLiteral("More commands"));
    // The folded buttons are reached through it, from the keys too.
    more->setFocusPolicy(Qt::TabFocus);
  }

  auto add_button = [this](const ToolbarButton& b) {
    QAction* a = toolbar_->addAction(ToolbarImage(b.image), QString());
    QString tip = ToQt(LoadString(b.tooltip));
    a->setToolTip(tip);
    a->setText(tip);
    a->setIconText(tip);
    a->setShortcut(QKeySequence(b.shortcut));
    connect(a, &QAction::triggered, this, [this, id = b.command] { Command(id); });
    if (QWidget* w = toolbar_->widgetForAction(a)) {
      w->setAccessibleName(tip);
      w->setAccessibleDescription(ShownToolTip(*a));
      // In the Tab order with the drop-down and the list; Space presses it, Return does what
      // it does anywhere in the window (nothing).
      w->setFocusPolicy(Qt::TabFocus);
      w->installEventFilter(this);
      toolbar_buttons_[w] = a;
    }
    actions_[b.command] = a;
    images_[b.command] = b.image;
    return a;
  };
  add_button(kLinkTestButton);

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
  toolbar_->addWidget(holder);

  for (const ToolbarButton& b : kRightButtons) {
    QAction* a = add_button(b);
    hidden_in_simple_[b.command] = a;
    if (b.command == CommandId::kTraceroute) poll_separator_ = toolbar_->addSeparator();
  }

  logo_ = new QToolButton;
  logo_->setIcon(LogoImage());
  logo_->setIconSize(QSize(64, 32));
  logo_->setFixedSize(68, kToolbarImageSize + 6);
  logo_->setAutoRaise(true);
  logo_->setToolTip("Morvane on the web");
  logo_->setAccessibleName("Morvane on the web");
  connect(logo_, &QToolButton::clicked, this, [this] { Command(CommandId::kLogo); });
  toolbar_->addWidget(logo_);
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
  {
    ProfileFile ini;
    ReadProfileFile(options_.files.settings_file, &ini);  // unreadable: the defaults
    family_ = PreferredFamily(LoadNetworkSettings(ini));
  }
  // The window manager's frame is known only once the window is shown.
  fit_when_framed_ = true;
  StartRecording();
  poll_engine_->Start();
  // A notice that came before the window showed (it is shown after Start).
  QTimer::singleShot(0, this, [this] { ShowRecordNotice(); });
  advanced_rect_ = geometry();
  std::string text = kStartText;
  ApplyViewMode(&text);
  if (combo_->CurrentSelection() < 0) SelectNearestServer(*combo_, options_.bias_minutes);
  // The keys go to the host first, as they always did: the Link Test button before it in the
  // Tab order would otherwise take them.
  combo_box_->setFocus();
}

void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->clear();
  // The old menus go with their items and connections; later, as one of their items may be
  // the one being triggered right now.
  for (QObject* old : menu_objects_)
    if (old) old->deleteLater();
  menu_objects_.clear();
  menu_items_.clear();
  bool adv = Advanced();
  auto add = [this](QMenu* menu, const char* text, CommandId id) {
    QAction* a = menu->addAction(text);
    connect(a, &QAction::triggered, this, [this, id] { Command(id); });
    menu_items_[id] = a;
    return a;
  };
  auto add_menu = [this, bar](const char* title) {
    QMenu* menu = bar->addMenu(title);
    menu_objects_.push_back(menu);
    return menu;
  };
  QMenu* file = add_menu("&File");
  add(file, "E&xit", CommandId::kExit);
  // Ctrl+C copies the table wherever the keys are, but in the drop-down's text.
  if (adv) add(add_menu("&Edit"), "&Copy", CommandId::kCopy)->setShortcut(QKeySequence::Copy);
  QMenu* opts = add_menu("&Options");
  QAction* advanced = add(opts, "&Advanced", CommandId::kAdvanced);
  advanced->setCheckable(true);
  advanced->setChecked(adv);
  if (adv) add(opts, "&Settings...", CommandId::kSettings);
  add(opts, "&Update Server List", CommandId::kUpdateServerList);
  // It acts on the list, so it is locked with it.
  add(opts, "Latency &History...", CommandId::kLatencyHistory)->setEnabled(tree_->isEnabled());
  QAction* about = bar->addAction("&About");
  menu_objects_.push_back(about);
  connect(about, &QAction::triggered, this, [this] { Command(CommandId::kAbout); });
}

void MainWindow::ApplyViewMode(const std::string* text) {
  const bool adv = Advanced();
  BuildMenu();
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

  for (auto& [id, action] : hidden_in_simple_) action->setVisible(adv);
  poll_separator_->setVisible(adv);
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
    toolbar_->adjustSize();
    int width = toolbar_->sizeHint().width() + 2;
    int height = menuBar()->sizeHint().height() + toolbar_->sizeHint().height() +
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
  close_started_ = true;
  // A running Link Test puts the user's settings back before it ends, so the save keeps them.
  link_test_->Runner().Stop();
  SaveSettingsToFiles();
  if (poll_.On()) Command(CommandId::kPoll);
  workers_.End();
  poll_engine_->Shutdown();
  recorder_.reset();  // writes what polling handed over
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
  if (event->type() == QEvent::ToolTip) {
    auto it = toolbar_buttons_.find(watched);
    if (it != toolbar_buttons_.end()) {
      auto* button = static_cast<QWidget*>(watched);
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ShownToolTip(*it->second),
                         button);
      return true;
    }
  }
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

QAction* MainWindow::ToolbarAction(CommandId command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

int MainWindow::ToolbarImageOf(CommandId command) const {
  auto it = images_.find(command);
  return it == images_.end() ? -1 : it->second;
}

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
  RunOnWindowThread([&] {
    if (enable && commands_held_ && IsCommandButton(command)) return;
    if (QAction* a = ToolbarAction(command)) a->setEnabled(enable);
  });
}

bool MainWindow::IsToolbarButtonEnabled(CommandId command) {
  bool enabled = false;
  RunOnWindowThread([&] {
    if (QAction* a = ToolbarAction(command)) enabled = a->isEnabled();
  });
  return enabled;
}

void MainWindow::SetToolbarButtonImage(CommandId command, int image) {
  RunOnWindowThread([&] {
    if (QAction* a = ToolbarAction(command)) {
      a->setIcon(ToolbarImage(image));
      images_[command] = image;
      toolbar_->repaint();
    }
  });
}

void MainWindow::SendCommand(CommandId command) {
  RunOnWindowThread([&] { Command(command); });
}

void MainWindow::TogglePolling() { poll_engine_->TogglePolling(); }

QAction* MainWindow::MenuItem(CommandId command) const {
  auto it = menu_items_.find(command);
  return it == menu_items_.end() ? nullptr : it->second;
}

void MainWindow::EnableListAndDropDown(bool enable) {
  tree_->setEnabled(enable);
  combo_box_->setEnabled(enable);
  if (QAction* history = MenuItem(CommandId::kLatencyHistory)) history->setEnabled(enable);
}

void MainWindow::HoldCommandButtons(bool hold) {
  commands_held_ = hold;
  if (!hold) return;
  for (CommandId id : kCommandButtons)
    if (QAction* a = ToolbarAction(id)) a->setEnabled(false);
}

}  // namespace zl

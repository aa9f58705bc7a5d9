#include "app/ui/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/artwork.h"
#include "app/ui/eliding_header.h"
#include "app/ui/result_tree_widget.h"
#include "app/ui/host_text_validator.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/window_placement.h"
#include "app/ui/window_thread.h"
#include "core/command_ids.h"
#include "core/data_files.h"
#include "core/export_list_text.h"
#include "core/string_table.h"
#include "history/view/open_history_window.h"
#include "hostinfo/ui/host_information.h"
#include "hostinfo/ui/host_menu.h"
#include "linktest/ui/results_dialog.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/time_zone.h"
#include "probe/dns_lookup.h"
#include "probe/probe_command.h"
#include "serverlist/update_server_list.h"
#include "widgets/about_dialog.h"
#include "widgets/dialog_units.h"
#include "widgets/place_beside.h"
#include "widgets/waited_work.h"

namespace zl {
namespace {

constexpr char kStartText[] = "Zephlink started.  Press \"Link Test\" to begin.";
constexpr int kTemplateWidthDu = 421;
constexpr int kTemplateHeightDu = 193;
constexpr int kComboWidthDu = 150;
constexpr int kDefaultColumnWidthsDu[kResultColumns] = {84, 47, 18, 30, 28, 26, 28, 46};

// The toolbar's buttons in order: command, picture, tooltip text.
struct ToolbarButton {
  int command;
  int image;
  int tooltip;
};
bool IsCommandButton(int command) {
  return std::find(std::begin(kCommandButtons), std::end(kCommandButtons), command) !=
         std::end(kCommandButtons);
}

constexpr ToolbarButton kLinkTestButton = {kCmdLinkTest, kImgLinkTest, 20000};
constexpr ToolbarButton kRightButtons[] = {{kCmdDnsLookup, kImgDnsLookup, 20001},
                                           {kCmdWhoIs, kImgWhoIs, 20002},
                                           {kCmdPing, kImgPing, 20003},
                                           {kCmdTraceroute, kImgTraceroute, 20004},
                                           {kCmdPoll, kImgPoll, 20005}};

}  // namespace

MainWindow::Options MainWindow::DefaultOptions() {
  Options o;
  DataFiles files = DefaultDataFiles();
  o.files = {files.settings_file, files.server_file};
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
  probe_context_ = ProbeContext{this, &settings_, &poll_, options_.net, this};
  poll_engine_ = std::make_unique<PollEngine>(*this, settings_, poll_, options_.net);
  poll_engine_->SetHistory(&history_);
  FollowListChanges();
  link_test_ = std::make_unique<LinkTestRunner>(
      LinkTestContext{probe_context_, this, list_units_, options_.local_host});

  // Wide enough for every column at its default width, where the screen has the room.
  int columns = 2 * tree_->frameWidth() +
                tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
  for (int c = 0; c < kResultColumns; ++c) columns += tree_->columnWidth(c);
  resize(std::max<int>(DialogUnitsToPixelsX(kTemplateWidthDu, base_units_), columns),
         DialogUnitsToPixelsY(kTemplateHeightDu, base_units_));
  if (QScreen* s = QApplication::primaryScreen()) {
    QRect avail = s->availableGeometry();
    move(avail.center() - rect().center());
    FitOnScreens();
  }
}

MainWindow::~MainWindow() {
  StopWaitedWork();
  link_test_->Stop();
  EndWorkers();
  // Before the history they read goes; and the list, deleted after this body, tells it nothing.
  for (auto& [key, window] : history_windows_) delete window.data();
  tree_->model()->disconnect(this);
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

  auto add_button = [this](const ToolbarButton& b) {
    QAction* a = toolbar_->addAction(ToolbarImage(b.image), QString());
    QString tip = ToQt(LoadString(b.tooltip));
    a->setToolTip(tip);
    a->setText(tip);
    a->setIconText(tip);
    connect(a, &QAction::triggered, this, [this, id = b.command] { Command(id); });
    if (QWidget* w = toolbar_->widgetForAction(a)) w->setAccessibleName(tip);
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
    if (b.command == kCmdTraceroute) poll_separator_ = toolbar_->addSeparator();
  }

  logo_ = new QToolButton;
  logo_->setIcon(LogoImage());
  logo_->setIconSize(QSize(64, 32));
  logo_->setFixedSize(68, kToolbarImageSize + 6);
  logo_->setAutoRaise(true);
  logo_->setToolTip("Morvane on the web");
  logo_->setAccessibleName("Morvane on the web");
  connect(logo_, &QToolButton::clicked, this, [this] { Command(kCmdLogo); });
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
          [this](QTreeWidgetItem* item) { OpenLatencyHistory(tree_->indexOfTopLevelItem(item)); });
}

void MainWindow::FollowListChanges() {
  QAbstractItemModel* model = tree_->model();
  // A row about to go names its history first, so the chart of all hops can still name it.
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid()) return;
            for (int row = first; row <= last; ++row) history_.Name(row, RowName(row));
          });
  connect(model, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (!parent.isValid()) history_.RowsRemoved(first, last - first + 1);
          });
  connect(model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (!parent.isValid()) history_.RowsInserted(first, last - first + 1);
          });
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { NameHistoryRows(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { history_.Clear(); });
}

namespace {

std::string Trimmed(const QString& text) { return FromQt(text.trimmed()); }

}  // namespace

void MainWindow::NameHistoryRows() {
  for (int row = 0; row < tree_->topLevelItemCount(); ++row) history_.Name(row, RowName(row));
}

std::string MainWindow::RowName(int row) const {
  QTreeWidgetItem* item = tree_->topLevelItem(row);
  if (!item) return "";
  const std::string host = Trimmed(item->text(kColHostName));
  const std::string address = Trimmed(item->text(kColAddress));
  const std::string hop = Trimmed(item->text(kColHop));
  std::string name = host.empty() ? address : host;
  if (!address.empty() && address != name) name += " (" + address + ")";
  if (!hop.empty()) name = "hop " + hop + ": " + name;
  return name;
}

HistoryWindow* MainWindow::OpenLatencyHistory(int row) {
  QTreeWidgetItem* item = tree_->topLevelItem(row);
  if (!item) return nullptr;
  const std::string key = FromQt(item->text(kColHostName)) + "\t" + FromQt(item->text(kColAddress));
  // The window follows its row through the list's changes; once the row is gone it keeps what
  // it showed.
  const QPersistentModelIndex index(tree_->model()->index(row, 0));
  HistoryWindow::Source source = [this, index]() -> std::vector<HistoryWindow::Line> {
    if (!index.isValid()) return {};
    auto history = history_.Row(index.row());
    if (!history) return {};
    return {{history, ToQt(RowName(index.row()))}};
  };
  HistoryWindow* window = nullptr;
  if (auto open = history_windows_.find(key); open != history_windows_.end() && open->second) {
    window = open->second;
    window->SetSource(std::move(source));
  } else {
    // A chart that cannot be had warns in a box that serves events, which may close this
    // window and its charts: nothing found before it is used after it.
    window =
        OpenHistoryWindow(options_.history_factory, ToQt(RowName(row)), std::move(source), this);
    if (!window) return nullptr;
    // Beside this window on its screen, a step further down for each chart already open.
    const int open_before = static_cast<int>(HistoryWindows().size());
    history_windows_[key] = window;
    if (QScreen* here = screen())
      window->move(PlaceBeside(frameGeometry(), WithFrameLike(*this, window->size()),
                               here->availableGeometry(), open_before));
    window->show();
  }
  window->raise();
  window->activateWindow();
  return window;
}

std::vector<HistoryWindow*> MainWindow::HistoryWindows() const {
  std::vector<HistoryWindow*> open;
  for (const auto& [key, window] : history_windows_)
    if (window) open.push_back(window);
  return open;
}

void MainWindow::CloseHistoryWindows() {
  for (auto& [key, window] : history_windows_)
    if (window) window->close();
  history_windows_.clear();
}

void MainWindow::Start() {
  LoadSettingsFromFiles(true);
  // The window manager's frame is known only once the window is shown.
  fit_when_framed_ = true;
  poll_engine_->Start();
  advanced_rect_ = geometry();
  std::string text = kStartText;
  ApplyViewMode(&text);
  if (combo_->CurrentSelection() < 0) SelectNearestServer(*combo_, options_.bias_minutes);
}

void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->clear();
  // The old menus go with their items and connections; later, as one of their items may be
  // the one being triggered right now.
  for (QObject* old : menu_objects_)
    if (old) old->deleteLater();
  menu_objects_.clear();
  bool adv = Advanced();
  auto add = [this](QMenu* menu, const char* text, int id) {
    QAction* a = menu->addAction(text);
    connect(a, &QAction::triggered, this, [this, id] { Command(id); });
    return a;
  };
  auto add_menu = [this, bar](const char* title) {
    QMenu* menu = bar->addMenu(title);
    menu_objects_.push_back(menu);
    return menu;
  };
  QMenu* file = add_menu("&File");
  add(file, "E&xit", kCmdExit);
  if (adv) add(add_menu("&Edit"), "&Copy", kCmdCopy);
  QMenu* opts = add_menu("&Options");
  QAction* advanced = add(opts, "&Advanced", kCmdAdvanced);
  advanced->setCheckable(true);
  advanced->setChecked(adv);
  if (adv) add(opts, "&Settings...", kCmdSettings);
  add(opts, "&Update Server List", kCmdUpdateServerList);
  history_item_ = add(opts, "Latency &History...", kCmdLatencyHistory);
  history_item_->setEnabled(tree_->isEnabled());
  QAction* about = bar->addAction("&About");
  menu_objects_.push_back(about);
  connect(about, &QAction::triggered, this, [this] { Command(kCmdAbout); });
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
    if (isVisible()) FitOnScreens();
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
  if (apply_placement && loaded.window.width != 0) ApplyPlacement(loaded.window);
  for (int c = 0; c < kResultColumns; ++c)
    if (loaded.column_widths_du[c])
      tree_->setColumnWidth(c, DialogUnitsToPixelsX(*loaded.column_widths_du[c], list_units_));
}

namespace {

// Saved positions count from the primary screen's work area, so they name one place on the
// whole desktop whatever screen the window was on.
QRect PrimaryWorkArea() {
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->availableGeometry() : QRect();
}

std::vector<QRect> WorkAreas() {
  std::vector<QRect> work_areas;
  if (QScreen* primary = QGuiApplication::primaryScreen())
    work_areas.push_back(primary->availableGeometry());
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) work_areas.push_back(s->availableGeometry());
  return work_areas;
}

}  // namespace

QMargins MainWindow::FrameMargins() const {
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  if (frame != client) {
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
  }
  // Not framed yet: as much as a title bar takes, so that a window placed now keeps its title
  // on the screen; the true frame is looked at again once the window has it.
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  return {1, title, 1, 1};
}

void MainWindow::FitOnScreens() {
  const QRect client = geometry();
  const QRect placed = PlaceOnScreens(client, WorkAreas(), FrameMargins());
  if (placed != client) setGeometry(placed);
}

void MainWindow::ApplyPlacement(const WindowValues& v) {
  const QRect origin = PrimaryWorkArea();
  const QRect saved(origin.x() + v.SignedLeft(), origin.y() + v.SignedTop(),
                    DialogUnitsToPixelsX(v.width, base_units_),
                    DialogUnitsToPixelsY(v.height, base_units_));
  setGeometry(PlaceOnScreens(saved, WorkAreas(), FrameMargins()));
}

void MainWindow::SaveSettingsToFiles() {
  QRect r = restored_rect_.isValid() ? restored_rect_ : geometry();
  QRect avail = PrimaryWorkArea();
  SaveValues v;
  v.window.width = PixelsToDialogUnitsX(static_cast<uint16_t>(r.width()), base_units_);
  v.window.height = PixelsToDialogUnitsY(static_cast<uint16_t>(r.height()), base_units_);
  v.window.left = static_cast<uint16_t>(r.x() - avail.x());
  v.window.top = static_cast<uint16_t>(r.y() - avail.y());
  v.advanced = advanced_.load();
  v.current_text = combo_->EditText();
  for (int c = 0; c < kResultColumns; ++c)
    v.column_widths_du[c] =
        PixelsToDialogUnitsX(static_cast<uint16_t>(tree_->columnWidth(c)), list_units_);
  SaveSettings(options_.files, *combo_, settings_, v);
}

void MainWindow::Command(int id) {
  switch (id) {
    case kCmdTraceroute:
      if (running_trace_) {
        // Our own reference: the wait serves the end report, whose handler clears the member.
        std::shared_ptr<TraceRequest> trace = running_trace_;
        SetStatusText("Aborting Traceroute, standby ...", true);
        EnableToolbarButton(kCmdTraceroute, false);
        AbortTrace(trace);
        EnableToolbarButton(kCmdTraceroute, true);
        return;
      }
      PingOrTrace(id);
      return;
    case kCmdPing:
      PingOrTrace(id);
      return;
    case kCmdPoll:
      poll_.SetRange(0, -1);
      TogglePolling();
      return;
    case kCmdDnsLookup:
      DnsLookup();
      return;
    case kCmdWhoIs:
      host_name_buffer_ = HostNameFromEntry(*combo_);
      WhoIs(host_name_buffer_);
      return;
    case kCmdContextWhoIs:
      WhoIs(host_name_buffer_);
      return;
    case kCmdContextPoll:
      if (poll_.On())
        poll_.SetRange(0, -1);
      else
        poll_.SetRange(context_row_, context_row_);
      TogglePolling();
      return;
    case kCmdExit:
      close();
      return;
    case kCmdCopy:
      QApplication::clipboard()->setText(ToQt(ExportListText(*list_, list_units_)));
      return;
    case kCmdSettings:
      RunSettingsDialog(this, settings_);
      return;
    case kCmdAbout:
      RunAboutDialog(this);
      return;
    case kCmdAdvanced:
      advanced_ = Advanced() ? 0 : 1;
      ApplyViewMode(nullptr);
      return;
    case kCmdLogo:
      toolbar_->setFocus();
      host_name_buffer_ = LoadString(kStrGameWebAddress);
      if (options_.open_url) options_.open_url(ToQt(host_name_buffer_), nullptr);
      return;
    case kCmdUpdateServerList:
      UpdateServerListCommand();
      return;
    case kCmdLatencyHistory: {
      // The list's current row; without one the first, which in the simple mode is the server.
      // A locked list (a Link Test) is not read.
      if (!tree_->isEnabled()) return;
      QTreeWidgetItem* current = tree_->currentItem();
      OpenLatencyHistory(current ? tree_->indexOfTopLevelItem(current) : 0);
      return;
    }
    case kCmdLinkTest:
      // One test at a time; the button is disabled while one runs.
      if (!link_test_->Running()) link_test_->Start();
      return;
    default:
      // Any other id does nothing.
      return;
  }
}

void MainWindow::PingOrTrace(int id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (id == kCmdTraceroute) {
    // Starting a trace waits on nothing: the worker does the network.
    running_trace_ = ProbeCommand(probe_context_, id);
  } else {
    // The ping waits on the network (the lookups and each attempt's echo) on a thread of its
    // own; its window calls come back here as blocking calls, which the wait serves.
    RunWaitedWork([this](const StopSignal& stop) {
      ProbeContext ctx = probe_context_;
      ctx.stop = &stop;
      ProbeCommand(ctx, kCmdPing);
    });
  }
  QApplication::restoreOverrideCursor();
}

void MainWindow::DnsLookup() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  host_name_buffer_ = HostNameFromEntry(*combo_);
  if (!host_name_buffer_.empty()) {
    SetStatusText("Performing DNS lookup ...", true);
    uint32_t code = 0;
    RunWaitedWork([this, &code, host = host_name_buffer_](const StopSignal&) {
      code = DnsLookupCommand(
          *this, *options_.net.resolver, poll_, [this] { TogglePolling(); }, host);
    });
    // A close served during the lookup wants no status.
    if (!close_started_) SetStatusText(code == 0 ? "DNS lookup successful" : "DNS lookup failed");
  }
  QApplication::restoreOverrideCursor();
}

void MainWindow::WhoIs(const std::string& host) {
  ShowHostInformation(this, *this, *options_.net.resolver, host, options_.whois);
}

bool MainWindow::DownloadServerList() {
  bool ok = false;
  RunWaitedWork([this, &ok, path = options_.files.server_file](const StopSignal& stop) {
    ServerListOptions list_options;
    list_options.stop = &stop;
    ok = UpdateServerList(*this, *options_.net.resolver, path, list_options);
  });
  return ok;
}

void MainWindow::UpdateServerListCommand() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = DownloadServerList();
  QApplication::restoreOverrideCursor();
  // A close served while the list came has saved the settings already.
  if (ok && !close_started_) {
    SaveSettingsToFiles();
    LoadSettingsFromFiles(false);
  }
}

void MainWindow::ShowContextMenu(const QPoint& pos) {
  int chosen = 0;
  context_row_ = ShowHostMenu(this, tree_, &host_name_buffer_, poll_.On(),
                              tree_->viewport()->mapToGlobal(pos), &chosen);
  if (chosen) Command(chosen);
}

void MainWindow::TogglePolling() { poll_engine_->TogglePolling(); }

void MainWindow::DismissLinkTestModals() {
  if (verdict_box_) verdict_box_->done(QMessageBox::No);
  // The results dialog and what it opened over itself, topmost first. done() rather than
  // reject(): a dialog may give Escape a meaning of its own.
  for (int i = 0; i < 8; ++i) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    bool ours = false;
    for (QWidget* w = dialog; w && !ours; w = w->parentWidget()) ours = w == this;
    if (!ours) return;
    dialog->done(QDialog::Rejected);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A command waiting on the network (this close may be served inside its wait) ends at once.
  StopWaitedWork();
  if (close_started_) {
    // A second close while the first waits for the workers; the first one ends the window.
    if (!closing_) {
      event->ignore();
      return;
    }
    event->accept();
    return;
  }
  if (link_test_->Running() && link_test_modal_depth_ > 0) {
    // Asked from inside the Link Test's own box or dialog, which the test waits for: the test
    // cannot be waited for here. End the box (as No) and the dialog, and close again once the
    // test has put the user's settings back, so those are what gets saved.
    link_test_->RequestStop();
    close_after_link_test_ = true;
    DismissLinkTestModals();
    event->ignore();
    return;
  }
  close_started_ = true;
  // A running Link Test puts the user's settings back before it ends, so the save keeps them.
  link_test_->Stop();
  SaveSettingsToFiles();
  if (poll_.On()) Command(kCmdPoll);
  EndWorkers();
  running_trace_.reset();
  CloseHistoryWindows();
  event->accept();
}

void MainWindow::EndWorkers() {
  // Marked before the wait: the end report of an aborted trace, served during it, changes
  // neither the status line nor the buttons.
  closing_ = true;
  std::vector<std::shared_ptr<TraceRequest>> traces;
  {
    std::lock_guard lock(workers_mu_);
    refusing_traces_ = true;
    traces = live_traces_;
  }
  for (const auto& trace : traces) trace->flags.fetch_or(kTraceAbort);
  ServeWorkersUntil([this] {
    std::lock_guard lock(workers_mu_);
    return live_traces_.empty();
  });
  poll_engine_->Shutdown();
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
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) FitOnScreens();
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

QAction* MainWindow::ToolbarAction(int command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

int MainWindow::ToolbarImageOf(int command) const {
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

void MainWindow::EnableToolbarButton(int command, bool enable) {
  RunOnWindowThread([&] {
    if (enable && commands_held_ && IsCommandButton(command)) return;
    if (QAction* a = ToolbarAction(command)) a->setEnabled(enable);
  });
}

void MainWindow::HoldCommandButtons(bool hold) {
  RunOnWindowThread([&] {
    commands_held_ = hold;
    if (!hold) return;
    for (int id : kCommandButtons)
      if (QAction* a = ToolbarAction(id)) a->setEnabled(false);
  });
}

bool MainWindow::IsToolbarButtonEnabled(int command) {
  bool enabled = false;
  RunOnWindowThread([&] {
    if (QAction* a = ToolbarAction(command)) enabled = a->isEnabled();
  });
  return enabled;
}

void MainWindow::SetToolbarButtonImage(int command, int image) {
  RunOnWindowThread([&] {
    if (QAction* a = ToolbarAction(command)) {
      a->setIcon(ToolbarImage(image));
      images_[command] = image;
      toolbar_->repaint();
    }
  });
}

void MainWindow::SendCommand(int command) {
  RunOnWindowThread([&] { Command(command); });
}

void MainWindow::RunOnWindowThread(const std::function<void()>& fn) {
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  RunOnThreadOf(this, [&] {
    fn();
    // A worker's call may be what a wait on another thread is waiting for.
    std::lock_guard lock(workers_mu_);
    workers_cv_.notify_all();
  });
}

void MainWindow::WaitServingWorkers(const std::function<bool()>& done) {
  if (QThread::currentThread() == thread()) {
    ServeWorkersUntil(done);
    return;
  }
  std::unique_lock lock(workers_mu_);
  workers_cv_.wait(lock, done);
}

void MainWindow::ServeWorkersUntil(const std::function<bool()>& done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                    QEventLoop::ExcludeUserInputEvents);
}

bool MainWindow::OnTraceStart(const std::shared_ptr<TraceRequest>& request) {
  std::lock_guard lock(workers_mu_);
  if (refusing_traces_) return false;
  live_traces_.push_back(request);
  return true;
}

void MainWindow::OnTraceDone(const TraceRequest& request) {
  std::lock_guard lock(workers_mu_);
  std::erase_if(live_traces_, [&](const auto& t) { return t.get() == &request; });
  // Wakes a wait on the window's thread (an event) or on another thread (the condition). Both
  // happen under the lock, so a window that sees the trace gone is no longer needed by it.
  QMetaObject::invokeMethod(
      this, [] {}, Qt::QueuedConnection);
  workers_cv_.notify_all();
}

void MainWindow::OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) {
  RunOnWindowThread([&] {
    if (closing_) return;
    running_trace_ = request;
    OnTraceHop(*this, hop);
  });
}

void MainWindow::PostEnd(const std::shared_ptr<TraceRequest>& request, uint32_t end_code) {
  QMetaObject::invokeMethod(
      this,
      [this, request, end_code] {
        if (closing_) return;
        OnTraceEnd(*this, end_code);
        if (running_trace_ == request) running_trace_.reset();
      },
      Qt::QueuedConnection);
}

void MainWindow::SetProgressRange(int minimum, int maximum) {
  RunOnWindowThread([&] { progress_->setRange(minimum, maximum); });
}

void MainWindow::SetProgressPosition(int position) {
  RunOnWindowThread([&] {
    progress_->setValue(std::clamp(position, progress_->minimum(), progress_->maximum()));
  });
}

void MainWindow::EnableListAndDropDown(bool enable) {
  RunOnWindowThread([&] {
    tree_->setEnabled(enable);
    combo_box_->setEnabled(enable);
    if (history_item_) history_item_->setEnabled(enable);
  });
}

bool MainWindow::EnableMenuItems(int menu_position, const std::vector<int>& item_positions,
                                 bool enable) {
  bool found = false;
  RunOnWindowThread([&] {
    const QList<QAction*> menus = menuBar()->actions();
    if (menu_position < 0 || menu_position >= menus.size()) return;
    QMenu* menu = menus[menu_position]->menu();
    if (!menu) return;
    found = true;
    const QList<QAction*> items = menu->actions();
    for (int i : item_positions)
      if (i >= 0 && i < items.size()) items[i]->setEnabled(enable);
  });
  return found;
}

VerdictAnswer MainWindow::ShowVerdict(const std::string& text, bool ask) {
  VerdictAnswer answer = VerdictAnswer::kNo;
  RunOnWindowThread([&] {
    if (closing_ || link_test_->StopRequested()) return;
    QMessageBox box(ask ? QMessageBox::Information : QMessageBox::NoIcon, "Link Test Results",
                    ToQt(text), ask ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    if (ask) box.setDefaultButton(QMessageBox::Yes);
    box.setAccessibleName("Link Test Results");
    verdict_box_ = &box;
    ++link_test_modal_depth_;
    const int chosen = box.exec();
    --link_test_modal_depth_;
    verdict_box_ = nullptr;
    if (!ask)
      answer = VerdictAnswer::kOk;
    else if (chosen == QMessageBox::Yes && !link_test_->StopRequested())
      answer = VerdictAnswer::kYes;
  });
  return answer;
}

void MainWindow::ShowResults(const LinkReportParts& report) {
  RunOnWindowThread([&] {
    if (closing_ || link_test_->StopRequested()) return;
    last_link_report_ = LinkReportText(report);
    ++link_test_modal_depth_;
    // The route's chart: every hop polled since the trace filled the list, those the test has
    // removed from it included.
    NameHistoryRows();
    std::vector<HistoryWindow::Line> route;
    for (const auto& hop : history_.SinceClear())
      route.push_back({hop, ToQt(hop->name().empty() ? hop->address() : hop->name())});
    RunResultsDialog(this, *this, *options_.net.resolver, options_.open_url, report, *list_,
                     HostNameFromEntry(*combo_), base_units_, std::move(route),
                     options_.history_factory);
    --link_test_modal_depth_;
  });
}

void MainWindow::LinkTestEnded() {
  RunOnWindowThread([&] {
    if (!close_after_link_test_) return;
    close_after_link_test_ = false;
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  });
}

}  // namespace zl

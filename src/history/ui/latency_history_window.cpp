#include "history/ui/latency_history_window.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "history/ui/record_painter.h"
#include "history/ui/route_history_view.h"
#include "history/ui/zoom_view.h"
#include "record/process_run.h"
#include "record/record_csv.h"
#include "record/record_query.h"
#include "record/route_query.h"
#include "record/series_match.h"

namespace zl {
namespace {

// The Host list's item data for the recorder (RangeSeries::lane) an item shows.
constexpr int kLaneRole = Qt::UserRole + 1;
// Its item data for a route's item (true), which shows the Route view.
constexpr int kRouteRole = Qt::UserRole + 2;

// The chart's key: wrapped text whose height follows its width. A window's minimum size does
// not ask a label how tall its wrapped lines are, so the key holds that height as its minimum
// (for the width it has), or a small window lays the key over the chart.
class KeyLabel : public QLabel {
 public:
  void Fit() {
    const int needed = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    if (needed != minimumHeight()) setMinimumHeight(needed);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Fit();
  }
};

}  // namespace

LatencyHistoryWindow::LatencyHistoryWindow(const QString& subject, Source source, QWidget* parent)
    : HistoryWindow(parent, Qt::Window), source_(std::move(source)) {
  setAttribute(Qt::WA_DeleteOnClose);
  subject_ = subject;

  chart_ = new QChart;
  chart_->setAnimationOptions(QChart::NoAnimation);
  // The chart's own legend cuts its entries short where they do not fit in one row: the key
  // below the chart wraps instead.
  chart_->legend()->hide();
  ShowSubject(subject);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  zoom_ = new ZoomView(chart_);
  view_ = zoom_;
  zoom_->on_zoom = [this](double from, double to) {
    if (navigator_.ZoomToShares(from, to)) ShowZoom();
  };
  zoom_->on_back = [this] { Back(); };
  zoom_->on_hover = [this](const QPointF& at) { return TextAt(at); };
  zoom_->viewport()->setMouseTracking(true);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setAccessibleName(QStringLiteral("Round trips over time"));
  view_->setMinimumSize(480, 300);

  figures_ = new QVBoxLayout;
  copy_button_ = new QPushButton(QStringLiteral("&Copy Image"));
  copy_button_->setAccessibleName(QStringLiteral("Copy Image"));
  save_button_ = new QPushButton(QStringLiteral("&Save PNG..."));
  save_button_->setAccessibleName(QStringLiteral("Save PNG"));
  connect(copy_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::CopyImage);
  connect(save_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::SavePngAs);

  // The figures beside the chart in a column of fixed width: their texts change with every
  // sample and must not push the chart about; long hop names wrap.
  side_panel_ = new QWidget;
  auto* side = new QVBoxLayout(side_panel_);
  side->setContentsMargins(0, 0, 0, 0);
  side->addLayout(figures_);
  side->addStretch(1);
  side->addWidget(copy_button_);
  side->addWidget(save_button_);
  export_button_ = new QPushButton(QStringLiteral("&Export CSV..."));
  export_button_->setAccessibleName(QStringLiteral("Export CSV"));
  export_button_->setToolTip(QStringLiteral("Writes the record of the span shown as CSV."));
  export_button_->hide();
  connect(export_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::ExportCsvAs);
  side->addWidget(export_button_);
  side_width_ =
      std::max(copy_button_->sizeHint().width(),
               fontMetrics().horizontalAdvance(QStringLiteral("Replies: 32767 of 32767"))) +
      8;
  side_panel_->setFixedWidth(side_width_);

  // Above the chart, once the record is offered: whose record, which range, and back from a
  // zoom.
  record_bar_ = new QWidget;
  auto* bar = new QHBoxLayout(record_bar_);
  bar->setContentsMargins(0, 0, 0, 0);
  auto* host_label = new QLabel(QStringLiteral("H&ost:"));
  host_box_ = new QComboBox;
  host_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  host_box_->setMinimumContentsLength(16);
  host_box_->setAccessibleName(QStringLiteral("Host"));
  host_box_->setToolTip(QStringLiteral("Every host in the record of polling"));
  host_label->setBuddy(host_box_);
  auto* range_label = new QLabel(QStringLiteral("&Range:"));
  range_box_ = new QComboBox;
  range_box_->setAccessibleName(QStringLiteral("Range"));
  for (const ChartRangeChoice& range : kChartRanges)
    range_box_->addItem(QString::fromUtf8(range.text));
  range_label->setBuddy(range_box_);
  back_button_ = new QPushButton(QStringLiteral("&Back"));
  back_button_->setAccessibleName(QStringLiteral("Back"));
  back_button_->setToolTip(
      QStringLiteral("Back to the span before the last zoom (Backspace, or a right click)"));
  back_button_->setEnabled(false);
  auto* view_label = new QLabel(QStringLiteral("&View:"));
  view_box_ = new QComboBox;
  view_box_->addItem(QStringLiteral("Host"));
  view_box_->addItem(QStringLiteral("Route"));
  view_box_->setAccessibleName(QStringLiteral("View"));
  view_box_->setToolTip(
      QStringLiteral("The host's round trips, or every hop of the route toward it in a lane"));
  view_label->setBuddy(view_box_);
  auto* hint = new KeyLabel;
  hint->setText(QStringLiteral("Drag across the chart to zoom in."));
  hint->setTextFormat(Qt::PlainText);
  // It wraps rather than widen the window (the bar holds the View list as well), and holds the
  // height its lines take, as the key does.
  hint->setWordWrap(true);
  bar->addWidget(host_label);
  bar->addWidget(host_box_);
  bar->addSpacing(12);
  bar->addWidget(view_label);
  bar->addWidget(view_box_);
  bar->addSpacing(12);
  bar->addWidget(range_label);
  bar->addWidget(range_box_);
  bar->addWidget(back_button_);
  bar->addSpacing(12);
  bar->addWidget(hint, 1);
  record_bar_->hide();
  connect(range_box_, &QComboBox::activated, this,
          [this](int index) { SetRange(static_cast<Range>(index)); });
  connect(host_box_, &QComboBox::activated, this, [this](int index) {
    const std::string chosen = host_box_->itemData(index).toByteArray().toStdString();
    if (host_box_->itemData(index, kRouteRole).toBool())
      SetRoute(chosen);
    else
      SetRecordHost(chosen, host_box_->itemData(index, kLaneRole).toInt());
  });
  connect(view_box_, &QComboBox::activated, this, [this](int index) {
    if (index == 1 && !route_mode_) {
      if (!SetRoute(RouteOfHost())) ShowMode();
    } else if (index == 0 && route_mode_) {
      SetRecordHost(record_host_, record_lane_);
    }
  });
  connect(back_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::Back);

  // Below everything, what the window last did with a file: where an export or an image went.
  status_ = new QLabel;
  status_->setTextFormat(Qt::PlainText);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_->setWordWrap(true);
  status_->hide();

  // The chart and its key, one picture for Copy Image and Save PNG.
  key_ = new KeyLabel;
  key_->setTextFormat(Qt::RichText);
  key_->setWordWrap(true);
  key_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  key_->hide();
  chart_area_ = new QWidget;
  auto* chart_column = new QVBoxLayout(chart_area_);
  chart_column->setContentsMargins(0, 0, 0, 0);
  chart_column->setSpacing(2);
  chart_column->addWidget(view_, 1);
  chart_column->addWidget(key_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(record_bar_);
  route_view_ = new RouteHistoryView;
  route_view_->hide();
  route_view_->on_zoom = [this](double from, double to) {
    if (navigator_.ZoomToShares(from, to)) ShowZoom();
  };
  route_view_->on_back = [this] { Back(); };
  auto* body = new QHBoxLayout;
  body->addWidget(chart_area_, 1);
  body->addWidget(route_view_, 1);
  body->addWidget(side_panel_);
  layout->addLayout(body, 1);
  layout->addWidget(status_);
  resize(760, 420);

  // Ctrl+W closes the chart, as it closes a viewer's window elsewhere on the desktop; Escape
  // does too (keyPressEvent), but only when no control takes it: an open drop-down's list
  // closes on Escape and the window stays, where a shortcut would have closed both.
  auto* close_action = new QAction(QStringLiteral("Close"), this);
  close_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  close_action->setShortcutContext(Qt::WindowShortcut);
  connect(close_action, &QAction::triggered, this, &QWidget::close);
  addAction(close_action);

  timer_ = new QTimer(this);
  timer_->setInterval(kRedrawIntervalMs);
  connect(timer_, &QTimer::timeout, this, &LatencyHistoryWindow::Refresh);
  timer_->start();
  Refresh();
  if (redraws_ == 0) Redraw();  // axes and bands even before the first sample
}

LatencyHistoryWindow::~LatencyHistoryWindow() = default;

void LatencyHistoryWindow::SetSource(Source source) {
  source_ = std::move(source);
  Refresh();
}

void LatencyHistoryWindow::Refresh() {
  if (!navigator_.live()) {
    // A range that ends now follows the record as it grows; a zoomed span stays as it is.
    if (navigator_.Due(QDateTime::currentMSecsSinceEpoch())) {
      ReadRecord();
      RedrawRecord();
    }
    return;
  }
  if (!source_) return;
  std::vector<Line> lines = source_();
  if (lines.empty()) lines = lines_;
  bool changed = lines.size() != lines_.size() || lines.size() != drawn_revisions_.size();
  for (size_t i = 0; !changed && i < lines.size(); ++i)
    changed = lines[i].history != lines_[i].history || lines[i].name != lines_[i].name ||
              (lines[i].history && lines[i].history->revision() != drawn_revisions_[i]);
  if (!changed) return;
  lines_ = std::move(lines);
  Redraw();
}

void LatencyHistoryWindow::Redraw() {
  ++redraws_;
  drawn_revisions_.clear();
  for (const Line& line : lines_)
    drawn_revisions_.push_back(line.history ? line.history->revision() : 0);
  live_picture_ = PaintLive(chart_, lines_);
  record_chart_ = RecordChart{};
  zoom_->zoomable = false;
  replies_drawn_ = live_picture_.replies;
  losses_drawn_ = live_picture_.losses;
  ShowKey(live_picture_.key);
  ApplyFigures(LiveFigures(lines_), lines_.size() > 1);
  zoom_->RefreshHover();
}

void LatencyHistoryWindow::ShowKey(const std::vector<KeyEntry>& entries) {
  // Rich text, so each glyph has its colour; the names are escaped, and wrap where the row is
  // full, so each is shown whole however long a hop's name is.
  QStringList shown, read;
  for (const KeyEntry& entry : entries) {
    shown << QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;%3")
                 .arg(entry.colour.name(), entry.glyph, entry.text.toHtmlEscaped());
    read << entry.text;
  }
  const QString text = shown.join(QStringLiteral("&nbsp;&nbsp;&nbsp; "));
  if (text == key_->text()) return;  // most redraws: the same entries
  key_texts_ = read;
  key_->setText(text);
  key_->setAccessibleName(QStringLiteral("Key: ") + read.join(QStringLiteral(", ")));
  key_->setVisible(!entries.empty());
  static_cast<KeyLabel*>(key_)->Fit();
}

void LatencyHistoryWindow::SetFigure(size_t index, const ChartFigure& figure) {
  while (figure_labels_.size() <= index) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    figures_->addWidget(label);
    figure_labels_.push_back(label);
  }
  QLabel* label = figure_labels_[index];
  if (label->font().bold() != figure.heading) {
    QFont font = label->font();
    font.setBold(figure.heading);
    label->setFont(font);
  }
  if (label->toolTip() != figure.explained) label->setToolTip(figure.explained);
  if (label->text() == figure.text) return;
  label->setText(figure.text);
  label->setAccessibleName(figure.text);
}

void LatencyHistoryWindow::ApplyFigures(const std::vector<ChartFigure>& figures, bool wide) {
  // A route's hops each have a line of figures: room for it in two lines or so.
  side_panel_->setFixedWidth(wide ? side_width_ * 3 / 2 : side_width_);
  for (size_t i = 0; i < figures.size(); ++i) SetFigure(i, figures[i]);
  for (size_t i = 0; i < figure_labels_.size(); ++i)
    figure_labels_[i]->setVisible(i < figures.size());
}

QImage LatencyHistoryWindow::ChartImage() const {
  return route_mode_ ? route_view_->Image() : chart_area_->grab().toImage();
}

void LatencyHistoryWindow::CopyImage() { QGuiApplication::clipboard()->setImage(ChartImage()); }

bool LatencyHistoryWindow::SavePng(const QString& path) const {
  return ChartImage().save(path, "PNG");
}

void LatencyHistoryWindow::SavePngAs() {
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save PNG"),
                                              QStringLiteral("latency-history.png"),
                                              QStringLiteral("PNG images (*.png)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
  // A save that did not happen must not look as if it had.
  if (!SavePng(path)) {
    QMessageBox::warning(this, QStringLiteral("Save PNG"),
                         QStringLiteral("The chart could not be saved to %1.").arg(path));
    return;
  }
  ShowStatus(QStringLiteral("The chart was saved to %1").arg(WhereText(path)));
}

QString LatencyHistoryWindow::WhereText(const QString& path) {
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

void LatencyHistoryWindow::ShowStatus(const QString& text) {
  status_->setText(text);
  status_->setAccessibleName(text);
  status_->setVisible(!text.isEmpty());
}

void LatencyHistoryWindow::keyPressEvent(QKeyEvent* event) {
  // Backspace goes back from a zoom, wherever the focus is (no control here takes it).
  if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier &&
      navigator_.CanGoBack()) {
    Back();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  HistoryWindow::keyPressEvent(event);
}

void LatencyHistoryWindow::ShowRecord(const std::string& record_path, const std::string& host,
                                      bool live) {
  record_path_ = record_path;
  record_host_ = host;
  record_lane_ = 0;
  follow_own_lane_ = live;
  live_host_ = live ? host : std::string();
  route_mode_ = false;
  record_bar_->show();
  export_button_->show();
  FillHostBox();
  ShowMode();
  if (!live) ShowSubject(QString::fromUtf8(record_host_.data(), record_host_.size()));
  SetRange(live ? Range::kLive : Range::kDay);
}

void LatencyHistoryWindow::ShowRoute(const std::string& record_path, const std::string& server) {
  ShowRecord(record_path, server, false);
  if (!SetRoute(server))
    ShowStatus(QStringLiteral("The record holds no route to this server yet."));
}

bool LatencyHistoryWindow::SetRoute(const std::string& server) {
  const std::optional<RecordedRoute> route = FindRoute(RecordedRoutesAt(record_path_), server);
  if (!route) return false;
  route_mode_ = true;
  route_server_ = route->entry.empty() ? route->target : route->entry;
  // The host's view of it, when the user switches back: the server's rows, found by its host.
  record_host_ = route->target;
  record_lane_ = 0;
  follow_own_lane_ = false;
  const std::string name = route->name();
  for (int i = 0; i < host_box_->count(); ++i)
    if (host_box_->itemData(i, kRouteRole).toBool() &&
        host_box_->itemData(i).toByteArray().toStdString() == name)
      host_box_->setCurrentIndex(i);
  ShowSubject(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  ShowMode();
  SetRange(navigator_.live() ? Range::kDay : navigator_.range());
  return true;
}

std::string LatencyHistoryWindow::RouteOfHost() const {
  const std::optional<RecordedRoute> route =
      FindRoute(RecordedRoutesAt(record_path_), record_host_);
  return route ? route->name() : std::string();
}

void LatencyHistoryWindow::ShowMode() {
  chart_area_->setVisible(!route_mode_);
  route_view_->setVisible(route_mode_);
  export_button_->setEnabled(!route_mode_);
  view_box_->setCurrentIndex(route_mode_ ? 1 : 0);
  // Route is offered where the record has a route toward the host shown.
  if (auto* items = qobject_cast<QStandardItemModel*>(view_box_->model()))
    if (QStandardItem* route = items->item(1))
      route->setEnabled(route_mode_ || !RouteOfHost().empty());
}

void LatencyHistoryWindow::ShowSubject(const QString& subject) {
  setWindowTitle(QStringLiteral("Latency History - ") + subject);
  setAccessibleName(windowTitle());
  // A copied or saved image names its host or route by itself.
  chart_->setTitle(subject);
}

void LatencyHistoryWindow::FillHostBox() {
  // By the names the record offers: the entries chosen in the drop-down, and the rows' names
  // of hosts polled for no entry (the hops of a trace); each host once for every recorder that
  // recorded it beside another.
  std::vector<std::pair<std::string, int>> hosts;  // name, lanes
  for (const RecordedHost& h : RecordedHostsAt(record_path_)) hosts.emplace_back(h.host, h.lanes);
  // Without a host of its own, the window shows the first recorded one.
  if (record_host_.empty() && !hosts.empty()) record_host_ = hosts.front().first;
  for (const std::string& own : {live_host_, record_host_})
    if (!own.empty() &&
        std::none_of(hosts.begin(), hosts.end(), [&](const auto& h) { return h.first == own; }))
      hosts.emplace_back(own, 1);
  host_box_->clear();
  for (const auto& [host, lanes] : hosts) {
    for (int lane = 0; lane < lanes; ++lane) {
      // The text is for people (bytes that are not UTF-8 show as replacement characters); the
      // item's data keeps the host's own bytes, which the record is asked for.
      QString text = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
      if (lane > 0) text += QStringLiteral(" [%1]").arg(QString::fromStdString(RecorderName(lane)));
      host_box_->addItem(text, QByteArray(host.data(), static_cast<qsizetype>(host.size())));
      host_box_->setItemData(host_box_->count() - 1, lane, kLaneRole);
      if (host == record_host_ && lane == record_lane_)
        host_box_->setCurrentIndex(host_box_->count() - 1);
    }
  }
  // After the hosts, every recorded route: its item shows the Route view.
  for (const RecordedRoute& route : RecordedRoutesAt(record_path_)) {
    const std::string name = route.name();
    host_box_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    host_box_->setItemData(host_box_->count() - 1, true, kRouteRole);
  }
}

void LatencyHistoryWindow::ShowLane(int lane) {
  record_lane_ = lane;
  for (int i = 0; i < host_box_->count(); ++i)
    if (host_box_->itemData(i).toByteArray().toStdString() == record_host_ &&
        host_box_->itemData(i, kLaneRole).toInt() == record_lane_)
      host_box_->setCurrentIndex(i);
}

void LatencyHistoryWindow::SetRecordHost(const std::string& host, int lane) {
  route_mode_ = false;
  record_host_ = host;
  ShowMode();
  record_lane_ = lane;
  follow_own_lane_ = false;  // the user's choice
  const bool own = !live_host_.empty() && host == live_host_;
  QString subject = own ? subject_ : QString::fromUtf8(host.data(), host.size());
  // A copied or saved image of another recorder's probes says whose they are.
  if (lane > 0) subject += QStringLiteral(" [%1]").arg(QString::fromStdString(RecorderName(lane)));
  ShowSubject(subject);
  SetRange(navigator_.live() && !own ? Range::kDay : navigator_.range());
}

void LatencyHistoryWindow::SetRange(Range range) {
  const bool live_offered = !route_mode_ && !live_host_.empty() && record_host_ == live_host_;
  if (range == Range::kLive && !live_offered && !record_path_.empty()) range = Range::kDay;
  navigator_.SetRange(range);
  if (auto* items = qobject_cast<QStandardItemModel*>(range_box_->model()))
    if (QStandardItem* live = items->item(0)) live->setEnabled(live_offered);
  range_box_->setCurrentIndex(static_cast<int>(range));
  back_button_->setEnabled(false);
  if (range == Range::kLive) {
    lines_.clear();  // the live line is drawn afresh
    drawn_revisions_.clear();
    if (source_) lines_ = source_();
    Redraw();
    return;
  }
  ReadRecord();
  RedrawRecord();
}

void LatencyHistoryWindow::ZoomTo(int64_t from_ms, int64_t to_ms) {
  if (navigator_.ZoomTo(from_ms, to_ms)) ShowZoom();
}

void LatencyHistoryWindow::ShowZoom() {
  back_button_->setEnabled(navigator_.CanGoBack());
  ReadRecord();
  RedrawRecord();
}

void LatencyHistoryWindow::Back() {
  if (navigator_.Back()) ShowZoom();
}

void LatencyHistoryWindow::ReadRecord() {
  const TimeSpan span = navigator_.Follow(QDateTime::currentMSecsSinceEpoch());
  record_problem_.clear();
  if (route_mode_) {
    RouteAnswer answer = ReadRouteAt(record_path_, route_server_, span);
    RouteRange range;
    range.from_ms = span.from_ms;
    range.to_ms = span.to_ms;
    if (answer.opened == RecordOpenResult::kMissing)
      record_problem_ = QStringLiteral("Nothing is recorded yet: the record starts with polling.");
    else if (answer.opened != RecordOpenResult::kOk || (answer.route && !answer.range))
      record_problem_ =
          QStringLiteral("The record could not be read: ") + QString::fromStdString(answer.error);
    else if (!answer.route)
      record_problem_ = QStringLiteral("The record holds no route to this server.");
    else
      range = std::move(*answer.range);
    record_chart_ = RecordChart{};
    // About one interval for every three pixels of the lanes' width.
    const int width = route_view_->Lanes()->width() > 100 ? route_view_->Lanes()->width() : 600;
    route_view_->SetChart(BuildRouteChart(range, std::clamp(width / 3, 60, 600)), record_problem_);
    return;
  }
  RecordRange range;
  range.from_ms = span.from_ms;
  range.to_ms = span.to_ms;
  RecordQuery query = RecordQuery::Chart(record_host_, record_lane_, span);
  // A polled row's chart shows what this program recorded of it, also where another program
  // recorded the host beside it (and did so first).
  if (follow_own_lane_) query.own_run = ProcessRun();
  RecordAnswer answer = ReadRecordQuery(record_path_, query);
  if (answer.opened == RecordOpenResult::kMissing) {
    record_problem_ = QStringLiteral("Nothing is recorded yet: the record starts with polling.");
  } else if (!answer.range) {
    record_problem_ =
        QStringLiteral("The record could not be read: ") + QString::fromStdString(answer.error);
  } else {
    range = std::move(*answer.range);
  }
  if (answer.lane && *answer.lane != record_lane_) ShowLane(*answer.lane);
  // About one interval for every two pixels of the chart's width.
  const int intervals = std::clamp(view_->width() / 2, 120, 900);
  record_chart_ = BuildRecordChart(range, intervals);
}

void LatencyHistoryWindow::RedrawRecord() {
  ++redraws_;
  if (route_mode_) {
    replies_drawn_ = losses_drawn_ = 0;
    ApplyFigures(route_view_->Figures());
    return;
  }
  zoom_->zoomable = true;
  const RecordPicture picture = PaintRecord(chart_, record_chart_);
  replies_drawn_ = picture.replies;
  losses_drawn_ = picture.losses;
  ShowKey(picture.key);
  ApplyFigures(RecordFigures(record_chart_, record_problem_));
  zoom_->RefreshHover();
}

QString LatencyHistoryWindow::TextAt(const QPointF& at) const {
  if (navigator_.live()) return LiveTextAt(chart_->plotArea(), live_picture_, lines_, at);
  return RecordTextAt(chart_->plotArea(), record_chart_, at);
}

QString LatencyHistoryWindow::IntervalText(int index) const {
  return zl::IntervalText(record_chart_, index);
}

QString LatencyHistoryWindow::LinkTestText(size_t index) const {
  return zl::LinkTestText(record_chart_, index);
}

bool LatencyHistoryWindow::ExportCsv(const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  TimeSpan span = navigator_.span();
  if (navigator_.live()) {
    // The live line's span: its first probe until now.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    span = TimeSpan{now - kHourMs, now + 1};
    for (const Line& line : lines_)
      if (line.history && !line.history->samples().empty())
        span.from_ms = std::min(span.from_ms, line.history->samples().front().wall_ms);
  }
  const RecordAnswer answer =
      ReadRecordQuery(record_path_, RecordQuery::Finest(record_host_, record_lane_, span));
  if (answer.opened == RecordOpenResult::kMissing)
    return fail(QStringLiteral("nothing is recorded yet"));
  if (!answer.range) return fail(QString::fromStdString(answer.error));
  const std::string csv = RecordCsv(*answer.range);
  // What the user polled, and when, is theirs: a new file is made 0600 (one that is there keeps
  // its mode, which QSaveFile carries over).
  const bool made = !QFileInfo::exists(path);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  if (made && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return fail(file.errorString());
  if (file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()))
    return fail(file.errorString());
  if (!file.commit()) return fail(file.errorString());
  return true;
}

void LatencyHistoryWindow::ExportCsvAs() {
  QString name = QString::fromUtf8(record_host_.data(), record_host_.size());
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
      c = QLatin1Char('_');
  if (name.isEmpty()) name = QStringLiteral("record");
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export CSV"),
      name + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmm")) +
          QStringLiteral(".csv"),
      QStringLiteral("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
  QString why;
  if (!ExportCsv(path, &why)) {
    QMessageBox::warning(
        this, QStringLiteral("Export CSV"),
        QStringLiteral("The record could not be written to %1: %2.").arg(path, why));
    return;
  }
  ShowStatus(
      QStringLiteral("The record of the span shown was exported to %1").arg(WhereText(path)));
}

}  // namespace zl

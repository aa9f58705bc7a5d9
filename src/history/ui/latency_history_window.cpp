#include "history/ui/latency_history_window.h"

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "history/ui/history_range_bar.h"
#include "history/ui/key_label.h"
#include "history/ui/record_painter.h"
#include "history/ui/route_history_view.h"
#include "history/ui/zoom_view.h"
#include "record/process_run.h"
#include "record/record_query.h"
#include "record/route_query.h"

namespace zl {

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
  // The support desk's report of the span shown, as a file or as text to paste.
  save_report_button_ = new QPushButton(QStringLiteral("Save Re&port..."));
  save_report_button_->setAccessibleName(QStringLiteral("Save Report"));
  save_report_button_->setToolTip(
      QStringLiteral("Saves a report of the span shown for a support desk: one HTML page with "
                     "the charts and tables."));
  save_report_button_->hide();
  connect(save_report_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::SaveReportAs);
  side->addWidget(save_report_button_);
  copy_report_button_ = new QPushButton(QStringLiteral("Cop&y Report"));
  copy_report_button_->setAccessibleName(QStringLiteral("Copy Report"));
  copy_report_button_->setToolTip(
      QStringLiteral("Copies the report of the span shown as text, for a ticket or a mail."));
  copy_report_button_->hide();
  connect(copy_report_button_, &QPushButton::clicked, this, &LatencyHistoryWindow::CopyReport);
  side->addWidget(copy_report_button_);
  side_width_ =
      std::max(copy_button_->sizeHint().width(),
               fontMetrics().horizontalAdvance(QStringLiteral("Replies: 32767 of 32767"))) +
      8;
  side_panel_->setFixedWidth(side_width_);
  // Above the chart, once the record is offered: whose record, which range, and back from a
  // zoom.
  record_bar_ = new HistoryRangeBar;
  host_box_ = record_bar_->HostBox();
  view_box_ = record_bar_->ViewBox();
  range_box_ = record_bar_->RangeBox();
  back_button_ = record_bar_->BackButton();
  record_bar_->hide();
  connect(range_box_, &QComboBox::activated, this,
          [this](int index) { SetRange(static_cast<Range>(index)); });
  connect(host_box_, &QComboBox::activated, this, [this](int index) {
    const std::string chosen = host_box_->itemData(index).toByteArray().toStdString();
    if (host_box_->itemData(index, HistoryRangeBar::kRouteRole).toBool())
      SetRoute(chosen);
    else
      SetRecordHost(chosen, host_box_->itemData(index, HistoryRangeBar::kLaneRole).toInt());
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
  // This class's own, as a constructor calls it anyway (no subclass is built yet).
  LatencyHistoryWindow::Refresh();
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

TimeSpan LatencyHistoryWindow::SpanShown() const {
  if (!navigator_.live()) return navigator_.span();
  // The live line's span: its first probe until now.
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  TimeSpan span{now - kHourMs, now + 1};
  for (const Line& line : lines_)
    if (line.history && !line.history->samples().empty())
      span.from_ms = std::min(span.from_ms, line.history->samples().front().wall_ms);
  return span;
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

}  // namespace zl

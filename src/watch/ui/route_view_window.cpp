/*
 * Shows a watched route as a table with a row for each hop, a chart in the row's last column and
 * child rows where several addresses answered. Begin empties the view for a host, AddRound stores
 * probes in the history the charts draw from, and ShowSnapshot brings rows, figures and charts up
 * to date. AddRound asks for no repaint, so new points are drawn at the latest with the next
 * snapshot. Ended turns the buttons from stopping to saving a report.
 */
#include "watch/ui/route_view_window.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/ip_address.h"
#include "probe/rating_scale.h"
#include "watch/ui/hop_chart.h"
#include "watch/ui/rating_colour.h"
#include "watch/ui/watch_tray.h"

namespace zl {

// The titles stand in the order of the column constants, so a column added or moved there must
// change here and in the constructor's widths too.
QString RouteViewWindow::ColumnTitle(int column) {
  static const char* const kTitles[] = {"Hop",          "Address", "Name",   "Sent",
                                        "Loss (1 min)", "Loss",    "Last",   "Median",
                                        "Best",         "Worst",   "Jitter", "Last 10 minutes"};
  return column >= 0 && column < kColumnCount ? QString::fromLatin1(kTitles[column]) : QString();
}

// 9940 µs reads "9.9" and 12600 µs reads "13". Without an answer the cell stays blank, so that a
// missing figure is not read as a round trip of 0.
QString MillisecondsText(uint32_t us, bool answered) {
  if (!answered) return QString();
  const double ms = us / 1000.0;
  if (ms < 10) return QString::number(std::round(ms * 10) / 10, 'f', 1);
  return QString::number(static_cast<long long>(std::llround(ms)));
}

namespace {

QString PercentText(const LossFigures& loss) {
  // Nothing sent is not the same as nothing lost, so the cell stays blank. Otherwise the figure is
  // rounded to a whole percent: 0.4 reads "0 %".
  if (loss.sent == 0) return QString();
  return QStringLiteral("%1 %").arg(std::llround(loss.loss_percent()));
}

}  // namespace

RouteViewWindow::RouteViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Route Watch"));
  setAccessibleName(QStringLiteral("Route Watch"));
  heading_ = new QLabel(this);
  heading_->setAccessibleName(QStringLiteral("Watched host"));
  heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  table_ = new QTreeWidget(this);
  table_->setAccessibleName(QStringLiteral("Hops of the route"));
  table_->setColumnCount(kColumnCount);
  QStringList titles;
  for (int c = 0; c < kColumnCount; ++c) titles << ColumnTitle(c);
  table_->setHeaderLabels(titles);
  table_->setRootIsDecorated(true);
  // A hop's row is as tall as its chart; a further address's row below it a line of text.
  table_->setUniformRowHeights(false);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->header()->setStretchLastSection(true);
  table_->header()->setSectionsMovable(false);
  for (int c = kSentColumn; c < kChartColumn; ++c)
    table_->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);

  status_ = new QLabel(this);
  status_->setAccessibleName(QStringLiteral("Watch status"));
  history_button_ = new QPushButton(QStringLiteral("Route &History..."), this);
  history_button_->setAccessibleName(QStringLiteral("Route History"));
  history_button_->setToolTip(QStringLiteral("The route over time, from the record"));
  // Shown once SetRouteHistory has handed over something to open.
  history_button_->setVisible(false);
  connect(history_button_, &QPushButton::clicked, this, [this] {
    if (open_history_) open_history_();
  });
  stop_button_ = new QPushButton(QStringLiteral("&Stop Watching"), this);
  stop_button_->setAccessibleName(QStringLiteral("Stop Watching"));
  // The callback is looked up at the click, so it may be set after construction; calling an empty
  // std::function would throw. The button stays enabled until Ended is called.
  connect(stop_button_, &QPushButton::clicked, this, [this] {
    if (on_stop) on_stop();
  });
  save_report_button_ = new QPushButton(QStringLiteral("Save a &report..."), this);
  save_report_button_->setAccessibleName(QStringLiteral("Save a report"));
  save_report_button_->setEnabled(false);
  connect(save_report_button_, &QPushButton::clicked, this, [this] {
    if (on_save_report) on_save_report();
  });
  close_button_ = new QPushButton(QStringLiteral("&Close"), this);
  close_button_->setAccessibleName(QStringLiteral("Close"));
  connect(close_button_, &QPushButton::clicked, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(table_, 1);
  auto* bar = new QHBoxLayout;
  bar->addWidget(status_, 1);
  bar->addWidget(history_button_);
  bar->addWidget(stop_button_);
  bar->addWidget(save_report_button_);
  bar->addWidget(close_button_);
  layout->addLayout(bar);
  setTabOrder(table_, history_button_);
  setTabOrder(history_button_, stop_button_);
  setTabOrder(stop_button_, save_report_button_);
  setTabOrder(save_report_button_, close_button_);

  // Ctrl+W closes the view as it closes a chart; Escape too (keyPressEvent).
  auto* close_action = new QAction(QStringLiteral("Close"), this);
  close_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  // Works wherever the focus is within the window.
  close_action->setShortcutContext(Qt::WindowShortcut);
  connect(close_action, &QAction::triggered, this, &QWidget::close);
  addAction(close_action);

  const int em = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Each column as wide as its figures need and its title, a digit's width apart; the charts
  // take the rest, at least 34 digits (about two seconds a pixel at 1x). A window narrower
  // than that scrolls sideways rather than squeezing the figures.
  const int widths[] = {4, 17, 16, 6, 6, 6, 6, 6, 6, 6, 6};
  const QFontMetrics header_metrics(table_->header()->font());
  int columns_width = 0;
  for (int c = 0; c < kChartColumn; ++c) {
    const int title = header_metrics.horizontalAdvance(ColumnTitle(c)) + 2 * em;
    // With digits 8 pixels wide, the address column asks for 17 * 8 + 8 = 144 pixels, or more if
    // its title with two digits' margin is wider.
    int width = std::max(widths[c] * em + em, title);
    // The hop's number follows the tree's indentation and the rating's colour.
    if (c == kHopColumn) width += table_->indentation() + table_->iconSize().width() + em;
    table_->setColumnWidth(c, width);
    // Adds up the widths the table has taken, not those asked for.
    columns_width += table_->columnWidth(c);
  }
  const int chart_width = 34 * em;
  table_->setColumnWidth(kChartColumn, chart_width);
  // Room for every column and the charts, and for a dozen hops' rows, within the screen.
  QSize size(
      columns_width + chart_width + 4 * em + style()->pixelMetric(QStyle::PM_ScrollBarExtent),
      12 * HopChart::HeightFor(fontMetrics().height()) + 8 * fontMetrics().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  resize(size);
}

void RouteViewWindow::SetRouteHistory(std::function<void()> open) {
  open_history_ = std::move(open);
  // An empty function hides the button again.
  history_button_->setVisible(static_cast<bool>(open_history_));
}

void RouteViewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void RouteViewWindow::Begin(const QString& host) {
  host_ = host;
  heading_->setText(QStringLiteral("Watching the route to %1").arg(host));
  setWindowTitle(QStringLiteral("Route Watch - %1").arg(host));
  table_->clear();
  // The charts go with the table's rows, so the map of pointers to them is emptied at the same
  // time; ChartOf would otherwise hand out stale ones.
  charts_.clear();
  // The points are kept by hop number alone, so the last host's would show up in the new host's
  // charts.
  history_.Clear();
  stop_button_->setEnabled(true);
  save_report_button_->setEnabled(false);
  ShowStatus(WatchStatus::kStarting);
}

void RouteViewWindow::ShowStatus(WatchStatus status) {
  status_->setText(QString::fromStdString(WatchStatusText(status)));
}

void RouteViewWindow::Ended() {
  // Read before the button is disabled, because a disabled widget loses the focus. The report
  // button is enabled first so that it can take the focus over, and a keyboard user is not left
  // without a place.
  const bool had_focus = stop_button_->hasFocus();
  stop_button_->setEnabled(false);
  save_report_button_->setEnabled(true);
  if (had_focus) save_report_button_->setFocus();
}

HopChart* RouteViewWindow::ChartOf(int hop) const {
  auto it = charts_.find(hop);
  return it == charts_.end() ? nullptr : it->second;
}

// Fills a hop's own row and the rows of its addresses alike, telling them apart by whether the
// item has a parent. A null address means that none is known for the hop, and the hop's status
// text stands in the address column instead.
void RouteViewWindow::FillRow(QTreeWidgetItem* item, const HopFigures& hop,
                              const HopAddress* address) {
  const bool child = item->parent() != nullptr;
  // A child row shows the figures of its one address, a hop's row those of the hop as a whole.
  const RttFigures& rtt = child && address ? address->rtt : hop.rtt;
  QString cells[kChartColumn];
  cells[kHopColumn] = child ? QString() : QString::number(hop.hop);
  if (address) {
    cells[kAddressColumn] = QString::fromStdString(FormatIpAddress(address->address));
    cells[kNameColumn] = QString::fromStdString(address->name);
  } else {
    cells[kAddressColumn] = QString::fromStdString(HopStatusText(hop.status));
  }
  if (!child) {
    cells[kSentColumn] = QString::number(hop.since_start.sent);
    cells[kLossMinuteColumn] = PercentText(hop.last_minute);
    cells[kLossColumn] = PercentText(hop.since_start);
  } else {
    // Probes are sent to a hop, not to one of its addresses, so a child row counts the answers
    // that came from its address here and leaves both loss cells blank.
    cells[kSentColumn] = QString::number(rtt.answered);
  }
  const bool answered = rtt.answered > 0;
  cells[kLastColumn] = MillisecondsText(rtt.last_us, answered);
  cells[kMedianColumn] = MillisecondsText(rtt.median_us, answered);
  cells[kBestColumn] = MillisecondsText(rtt.best_us, answered);
  cells[kWorstColumn] = MillisecondsText(rtt.worst_us, answered);
  // Jitter compares round trips with one another, so it takes two answers before there is a figure
  // to show.
  cells[kJitterColumn] = MillisecondsText(rtt.jitter_us, rtt.answered > 1);
  // A long IPv6 address or name may not fit its column: the whole of it on hover.
  for (int c : {kAddressColumn, kNameColumn}) {
    if (item->toolTip(c) != cells[c]) item->setToolTip(c, cells[c]);
  }
  for (int c = 0; c < kChartColumn; ++c) {
    // Compared first, so that a snapshot with the same figures leaves the cell's text alone.
    if (item->text(c) != cells[c]) item->setText(c, cells[c]);
    if (c >= kSentColumn) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (!child) {
    const int rating = hop.rating_last_minute;
    item->setIcon(kHopColumn, WatchTrayIcon(rating));
    const QString rated = rating == kRatingNoAnswer ? QStringLiteral("no answer in the last minute")
                                                    : QString::fromStdString(RatingName(rating));
    item->setToolTip(kHopColumn, QStringLiteral("Hop %1: %2").arg(hop.hop).arg(rated));
    // Gives the rating in words to a screen reader, which cannot tell the icon's colour.
    item->setData(kHopColumn, Qt::AccessibleDescriptionRole, rated);
    item->setData(kHopColumn, Qt::UserRole, rating);
  }
}

void RouteViewWindow::ShowSnapshot(const RouteSnapshot& snapshot) {
  ShowStatus(snapshot.status);
  const int count = static_cast<int>(snapshot.hops.size());
  while (table_->topLevelItemCount() > count) {
    // The row count is also the last row's hop number, which relies on row i showing hop i + 1.
    // Going from 12 rows to 9 drops charts 12, 11 and 10 from the map, each before its row is
    // deleted.
    const int hop = table_->topLevelItemCount();
    charts_.erase(hop);
    delete table_->takeTopLevelItem(hop - 1);
  }
  // One scale for all charts, taken from the stored rounds: a longest round trip of 23000 µs gives
  // a top of 40000. A round counts here only if AddRound came before this call.
  const uint32_t scale = ChartTopUs(history_.LongestRttUs());
  for (int i = 0; i < count; ++i) {
    const HopFigures& hop = snapshot.hops[static_cast<size_t>(i)];
    QTreeWidgetItem* item = table_->topLevelItem(i);
    if (!item) {
      // Made with the table as parent, the item is appended at the end, which is index i, and is
      // already in the tree when setItemWidget needs it there.
      item = new QTreeWidgetItem(table_);
      // The row as tall as the chart beside it needs to show its shape.
      item->setSizeHint(kChartColumn, QSize(34 * fontMetrics().horizontalAdvance(QLatin1Char('0')),
                                            HopChart::HeightFor(fontMetrics().height())));
      auto* chart = new HopChart(history_, hop.hop, table_);
      // The table takes ownership of the chart; charts_ only points to it. The chart itself refers
      // to history_, which must outlive it.
      table_->setItemWidget(item, kChartColumn, chart);
      charts_[hop.hop] = chart;
    }
    // The empty case is tested first because size() - 1 would wrap around on it. An index past the
    // end falls back to the last address.
    const HopAddress* current =
        hop.addresses.empty() ? nullptr
                              : &hop.addresses[std::min(hop.current, hop.addresses.size() - 1)];
    FillRow(item, hop, current);
    // The other addresses that answered at this hop, each with figures of its own.
    const int others = hop.addresses.size() > 1 ? static_cast<int>(hop.addresses.size()) : 0;
    while (item->childCount() > others) delete item->takeChild(item->childCount() - 1);
    for (int a = 0; a < others; ++a) {
      QTreeWidgetItem* child = item->child(a);
      if (!child) child = new QTreeWidgetItem(item);
      FillRow(child, hop, &hop.addresses[static_cast<size_t>(a)]);
    }
    if (HopChart* chart = ChartOf(hop.hop)) {
      chart->SetScale(scale);
      // SetScale repaints only when the top changes, so new points on the same scale need this
      // call.
      chart->update();
    }
  }
}

void RouteViewWindow::AddRound(const RouteRound& round) { history_.Add(round); }

}  // namespace zl

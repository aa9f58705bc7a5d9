/*
 * Keeps one route chart with its marks and shows it twice: as lanes on a time axis, and as a table
 * of every hop in the interval under the cursor. SetChart swaps chart, problem text and marks
 * together, then fits the columns, places the cursor and fills the table. Cursor moves by index,
 * time or step all end in SetCursorInterval, which refills the table and repaints the two
 * intervals concerned. The hover texts and the side figures are built on request from the same
 * chart_ and marks_, so these two must always belong together.
 */
#include "history/ui/route_history_view.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "history/ui/route_hop_text.h"
#include "history/ui/route_lanes.h"
#include "record/record_chart.h"

namespace zl {
namespace {

constexpr char16_t kKeyDiamond[] = u"\u25C6";  // ◆ a route change
constexpr char16_t kKeyBegins[] = u"\u25A1";   // □ where loss begins: its mark framed

QString Utf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Builds the lanes and their key on the left, the cursor's label and the table on the right, and a
// splitter around both. Widgets made without a parent get one from the layout, scroll area or
// splitter that takes them in.
RouteHistoryView::RouteHistoryView(QWidget* parent) : QWidget(parent) {
  lanes_ = new RouteLanes(this);
  lanes_area_ = new QScrollArea;
  lanes_area_->setWidget(lanes_);
  // The lanes follow the viewport's width, so with the sideways bar off the time axis is fitted
  // rather than scrolled.
  lanes_area_->setWidgetResizable(true);
  lanes_area_->setFrameShape(QFrame::NoFrame);
  lanes_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lanes_area_->setAccessibleName(QStringLiteral("Route lanes"));

  auto* key = new QLabel;
  key->setTextFormat(Qt::RichText);
  key->setWordWrap(true);
  // The text is escaped before its spaces are replaced: the other way round, the ampersand of each
  // &nbsp; would be escaped too and show as text.
  const auto entry = [](const char16_t* glyph, const QColor& colour, const QString& text) {
    // Each entry on one line: the key wraps between them only.
    return QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;%3")
        .arg(colour.name(), QString::fromUtf16(glyph),
             text.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
  };
  // The separator ends in an ordinary space, the one place in the key where a line can break.
  key->setText(
      QStringList{entry(kKeyLine, kLineColours[0], QStringLiteral("median")),
                  entry(kKeySquare, kLossColours[4], QStringLiteral("loss")),
                  entry(kKeyBegins, kRouteBeginsColour, QStringLiteral("loss begins")),
                  entry(kKeySquare, kRouteGreyed, QStringLiteral("a router's own loss or delay")),
                  entry(kKeyDiamond, kRouteChangeColour, QStringLiteral("route change"))}
          .join(QStringLiteral("&nbsp;&nbsp;&nbsp; ")));
  key->setAccessibleName(
      QStringLiteral("Key: median, loss, loss begins, a router's own loss or delay, route change"));

  auto* left = new QWidget;
  auto* left_column = new QVBoxLayout(left);
  left_column->setContentsMargins(0, 0, 0, 0);
  left_column->addWidget(lanes_area_, 1);
  left_column->addWidget(key);

  cursor_label_ = new QLabel;
  // The label also shows the problem text, so any markup in it must appear as it stands.
  cursor_label_->setTextFormat(Qt::PlainText);
  cursor_label_->setWordWrap(true);
  table_ = new QTableWidget(0, kColumnCount);
  table_->setAccessibleName(QStringLiteral("Every hop at the cursor"));
  // The labels go by position and must keep the order of Column. FitColumns reads the heading item
  // of every column without a check, so a new column needs its label here.
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("Hop"), QStringLiteral("Address"), QStringLiteral("Name"),
       QStringLiteral("Sent"), QStringLiteral("Loss %"), QStringLiteral("Median"),
       QStringLiteral("Best"), QStringLiteral("Worst"), QStringLiteral("Jitter"),
       QStringLiteral("Loss bursts"), QStringLiteral("Note")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The words wrap in their columns and a row is as tall as its words. The lanes come first: where
  // the window leaves the table too little room for every column, it scrolls sideways.
  table_->setWordWrap(true);
  table_->setTextElideMode(Qt::ElideMiddle);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // A row's lines change with its columns' widths too, not with its words alone.
  connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_,
          [this] { table_->resizeRowsToContents(); });
  // With the width's hint ignored, the splitter sizes the table by ShareWidth and by the minimum
  // width that FitColumns sets, not by what the table would ask for.
  table_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  // Comes after the labels, since the headings are measured too.
  FitColumns();
  auto* right = new QWidget;
  auto* right_column = new QVBoxLayout(right);
  right_column->setContentsMargins(0, 0, 0, 0);
  right_column->addWidget(cursor_label_);
  right_column->addWidget(table_, 1);

  auto* split = split_ = new QSplitter(Qt::Horizontal);
  split->addWidget(left);
  split->addWidget(right);
  // Once the user has dragged the handle ShareWidth stands aside, and these factors share out what
  // a resize adds or takes.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  split->setChildrenCollapsible(false);
  // ShareWidth blocks the splitter's signals while it sets sizes, so only a drag ends the
  // automatic split.
  connect(split, &QSplitter::splitterMoved, this, [this] { user_split_ = true; });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);
  setFocusProxy(lanes_);
  // A default chart goes through the same path as later ones, so marks, label and table agree from
  // the start. It comes last because SetChart uses the lanes, the table and the label.
  SetChart(RouteChart{});
}

QWidget* RouteHistoryView::Lanes() const { return lanes_; }

void RouteHistoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShareWidth();
}

// A resize while hidden shares nothing; showEvent does it when the view appears.
void RouteHistoryView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) ShareWidth();
}

void RouteHistoryView::ShareWidth() {
  // Three fifths to the lanes at least, the rest to the table, which needs no more than all its
  // columns; as the window is shown and resized, until the user drags the handle.
  if (user_split_ || width() < 100) return;
  // In a view 1000 pixels wide the table gets 400 at most: one that needs 350 gets 350 and leaves
  // 650 to the lanes, one that needs 700 gets 400 and scrolls.
  const int table = std::min(width() - width() * 3 / 5, TableWidth());
  const QSignalBlocker quiet(split_);
  split_->setSizes({width() - table, table});
}

// The order matters: the cursor's time and the lane count are taken from the old chart before it
// is replaced, and the marks are made from the new one before FillTable reads both by the same
// indices.
void RouteHistoryView::SetChart(RouteChart chart, const QString& problem) {
  // The cursor stays at its time; on the latest interval it follows the latest, as a range up to
  // now is read again.
  const bool latest = cursor_ < 0 || cursor_ == chart_.intervals - 1;
  // The largest time lies before no chart's end, so the range test further down sends it to the
  // last interval. Without a cursor IntervalStart is not asked for interval -1.
  const int64_t cursor_time =
      latest ? std::numeric_limits<int64_t>::max() : chart_.IntervalStart(cursor_);
  // With as many lanes as before the rows and their items stay and only their contents change,
  // which spares the table's selection when a range is read again.
  const bool rebuild = chart.lanes.size() != chart_.lanes.size();
  chart_ = std::move(chart);
  problem_ = problem;
  marks_ = MarkRouteChart(chart_);
  if (rebuild) {
    table_->setRowCount(static_cast<int>(chart_.lanes.size()));
    for (int row = 0; row < table_->rowCount(); ++row)
      for (int col = 0; col < kColumnCount; ++col) {
        auto* item = new QTableWidgetItem;
        // Figures are aligned right so that their digits compare down the column; addresses, names
        // and notes stay as words.
        if (col != kAddressColumn && col != kNameColumn && col != kNoteColumn)
          item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table owns the item from here and deletes the one it replaces.
        table_->setItem(row, col, item);
      }
  }
  lanes_->Fit();
  FitColumns();  // by the font the view has now
  // Stays -1 in a chart without intervals, which FillTable takes as nothing to show.
  cursor_ = -1;
  if (chart_.intervals > 0)
    cursor_ = cursor_time >= chart_.from_ms && cursor_time < chart_.to_ms
                  ? RouteIntervalAt(chart_, cursor_time)
                  : chart_.intervals - 1;
  // Called directly, not through SetCursorInterval, which returns early on an unchanged index: the
  // same index may hold new figures now.
  FillTable();
  lanes_->update();
}

// Counts the vertical scroll bar's extent whether or not the bar shows, so that its appearing does
// not cover the last column.
int RouteHistoryView::TableFrame() const {
  return 2 * table_->frameWidth() +
         table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
}

// The header's length is the sum of its columns, so this holds for the widths FitColumns last set.
int RouteHistoryView::TableWidth() const {
  return table_->horizontalHeader()->length() + TableFrame();
}

// Fixes each column's width from the texts it may hold. Only the address and name columns depend
// on the chart; the others follow from the font, so this runs again with each chart.
void RouteHistoryView::FitColumns() {
  QHeaderView* header = table_->horizontalHeader();
  const QFontMetrics metrics = table_->fontMetrics();
  // A cell's margins either side of its text (the item view's own, and a little air).
  const int padding =
      2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 1) +
      metrics.averageCharWidth() / 2;
  // Sets a column to its widest text, never narrower than its heading, and returns that width. The
  // heading is measured in the header's font, the cells in the table's. An empty list, as when no
  // hop has a name, leaves the heading's width.
  const auto fit = [&](int column, const QStringList& texts) {
    int width =
        header->fontMetrics().horizontalAdvance(table_->horizontalHeaderItem(column)->text()) +
        padding;
    for (const QString& text : texts)
      width = std::max(width, metrics.horizontalAdvance(text) + padding);
    // Fixed keeps the user from dragging the column; resizeSection still works from code.
    header->setSectionResizeMode(column, QHeaderView::Fixed);
    header->resizeSection(column, width);
    return width;
  };
  // The figures: each column as wide as the widest form it can take (MsText's, Percent's, a
  // count's), so moving the cursor never cuts one.
  const QStringList ms{QStringLiteral("0.000 ms"), QStringLiteral("00.00 ms"),
                       QStringLiteral("000.0 ms"), QStringLiteral("00000 ms")};
  fit(kHopColumn, {QStringLiteral("00")});
  fit(kSentColumn, {QStringLiteral("00000")});
  fit(kLossColumn, {QStringLiteral("100%"), QStringLiteral("0.0%"), QStringLiteral("<0.1%")});
  for (int column : {kMedianColumn, kBestColumn, kWorstColumn, kJitterColumn}) fit(column, ms);
  // An address on a line of its own (a hop's several wrap after their commas): as wide as the
  // chart's widest.
  QStringList addresses;
  // AddressesText puts a comma after each address but the last, so the width allows for one.
  for (const RouteLane& lane : chart_.lanes)
    for (const std::string& a : lane.addresses) addresses << Utf8(a) + QLatin1Char(',');
  addresses << QStringLiteral("no answer");
  fit(kAddressColumn, addresses);
  // Holds the first part of BurstsText's words; the count of runs wraps below it.
  fit(kBurstsColumn, {QStringLiteral("longest 00,")});
  // The names as wide as the widest, up to 20 characters: a longer one is cut in its middle (the
  // hover and the lane's label have it whole).
  QStringList names;
  // names[i] belongs to addresses[i], so a lane may not have more names than addresses. A name
  // equal to its address is no name, and NamesText leaves it out as well.
  for (const RouteLane& lane : chart_.lanes)
    for (size_t i = 0; i < lane.names.size(); ++i)
      if (lane.names[i] != lane.addresses[i]) names << Utf8(lane.names[i]);
  // With characters averaging 7 pixels and a padding of 10 the cap is 150: a widest name of 210
  // gets 150, one of 90 keeps 90, unless the heading is wider.
  const int name_cap = 20 * metrics.averageCharWidth() + padding;
  header->resizeSection(kNameColumn, std::min(fit(kNameColumn, names), name_cap));
  // The Note wraps in a column of its own width.
  header->setStretchLastSection(false);
  fit(kNoteColumn, {QString(24, QLatin1Char('n'))});
  // At the least the hops and their addresses show; the rest scrolls into view.
  table_->setMinimumWidth(header->sectionSize(kHopColumn) + header->sectionSize(kAddressColumn) +
                          TableFrame());
}

// Every move of the cursor, by index, time or step, comes through here.
void RouteHistoryView::SetCursorInterval(int index) {
  if (chart_.intervals <= 0) return;
  // A step of 0 leaves it to StepRouteInterval to keep the index within the chart; FillTable uses
  // the result on cells and marks without a check.
  const int to = StepRouteInterval(chart_, index, 0);
  if (to == cursor_) return;
  const int from = cursor_;
  cursor_ = to;
  FillTable();
  // Only the two intervals' columns are drawn again (a week's thirty lanes are not).
  for (int index : {from, to}) {
    if (index < 0) continue;
    // Edges fall between pixels, so the strip is rounded outwards with 2 pixels to spare: an
    // interval drawn from 100.4 to 103.2 repaints 98 to 106.
    const int x0 = static_cast<int>(std::floor(lanes_->XOf(chart_.IntervalStart(index)))) - 2;
    const int x1 = static_cast<int>(std::ceil(lanes_->XOf(chart_.IntervalStart(index + 1)))) + 2;
    lanes_->update(QRect(x0, 0, x1 - x0, lanes_->height()));
  }
  // FillTable has just put the new interval into the lanes' description; this tells a screen
  // reader, if one is listening.
  if (QAccessible::isActive()) {
    QAccessibleEvent event(lanes_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void RouteHistoryView::SetCursorTime(int64_t time_ms) {
  SetCursorInterval(RouteIntervalAt(chart_, time_ms));
}

// Without a cursor any step lands on the last interval. In a chart without intervals that is -1,
// and SetCursorInterval returns before using it.
void RouteHistoryView::StepCursor(int steps) {
  SetCursorInterval(cursor_ < 0 ? chart_.intervals - 1 : StepRouteInterval(chart_, cursor_, steps));
}

// Writes the cursor's interval into the items SetChart made, so the table must already have one
// row per lane, in the lanes' order.
void RouteHistoryView::FillTable() {
  // Touches only cells whose text changes, as stepping the cursor often leaves many alike.
  auto set = [&](int row, int col, const QString& text) {
    QTableWidgetItem* item = table_->item(row, col);
    if (item && item->text() != text) item->setText(text);
  };
  if (cursor_ < 0) {
    cursor_label_->setText(problem_.isEmpty() ? QStringLiteral("No interval to show.") : problem_);
    for (int row = 0; row < table_->rowCount(); ++row)
      for (int col = 0; col < kColumnCount; ++col) set(row, col, QString());
    return;
  }
  const int64_t start = chart_.IntervalStart(cursor_);
  const QString when = QStringLiteral("At the cursor: %1 to %2")
                           .arg(LocalTime(start, QStringLiteral("ddd d MMM HH:mm:ss")),
                                LocalTime(start + chart_.interval_ms, QStringLiteral("HH:mm:ss")));
  cursor_label_->setText(when);
  cursor_label_->setAccessibleName(when);
  lanes_->setAccessibleDescription(when + QStringLiteral(". ") + LanesHelp());
  // The marks hold one loss and one delay verdict per lane, indexed like chart_.lanes.
  const RouteMarks& marks = marks_.intervals[static_cast<size_t>(cursor_)];
  for (size_t l = 0; l < chart_.lanes.size(); ++l) {
    const RouteLane& lane = chart_.lanes[l];
    const RouteCell& cell = lane.cells[static_cast<size_t>(cursor_)];
    // A count of 0 means no probe in this interval. Missing times show as "-" also where probes
    // were sent, and the Sent column tells the two apart.
    const IntervalSummary& s = cell.summary;
    const int row = static_cast<int>(l);
    set(row, kHopColumn, QString::number(lane.hop));
    set(row, kAddressColumn, s.count == 0 ? QStringLiteral("-") : AddressesText(lane, cell));
    set(row, kNameColumn, NamesText(lane, cell));
    set(row, kSentColumn, QString::number(s.count));
    set(row, kLossColumn, Percent(s.lost, s.count));
    set(row, kMedianColumn, OptionalMs(s.p50_us));
    set(row, kBestColumn, OptionalMs(s.min_us));
    set(row, kWorstColumn, OptionalMs(s.max_us));
    set(row, kJitterColumn, s.count == 0 ? QStringLiteral("-") : JitterText(cell));
    set(row, kBurstsColumn, s.count == 0 ? QStringLiteral("-") : BurstsText(cell));
    set(row, kNoteColumn, VerdictText(marks.loss[l], marks.delay[l]));
    // The whole row is greyed when either its loss or its delay is the router's own, since neither
    // tells of the route beyond it.
    const bool greyed = LossGreyed(marks_, static_cast<size_t>(cursor_), l) ||
                        marks.delay[l] == HopVerdict::kSlowAnswers;
    // An empty brush takes the item's own colour away, so a row greyed in one interval returns to
    // the table's normal text in the next.
    const QBrush brush =
        greyed ? QBrush(palette().color(QPalette::Disabled, QPalette::Text)) : QBrush();
    for (int col = 0; col < kColumnCount; ++col)
      if (QTableWidgetItem* item = table_->item(row, col); item && item->foreground() != brush)
        item->setForeground(brush);
  }
}

// lane counts from 0 and is not the hop number. A lane or interval outside the chart gives an
// empty text, so callers may pass what they found under the pointer.
QString RouteHistoryView::LaneText(int lane, int index) const {
  if (lane < 0 || static_cast<size_t>(lane) >= chart_.lanes.size() || index < 0 ||
      index >= chart_.intervals)
    return {};
  const RouteLane& l = chart_.lanes[static_cast<size_t>(lane)];
  const RouteCell& cell = l.cells[static_cast<size_t>(index)];
  const IntervalSummary& s = cell.summary;
  const int64_t start = chart_.IntervalStart(index);
  QStringList lines;
  // Where the interval has no probes the hop is named by all its addresses in the chart, so the
  // hover still says which hop it is; the names below do the same.
  lines << QStringLiteral("Hop %1: %2")
               .arg(l.hop)
               .arg(s.count == 0 ? AddressesText(l) : AddressesText(l, cell));
  if (const QString names = s.count == 0 ? NamesText(l) : NamesText(l, cell); !names.isEmpty())
    lines << names;
  lines << LocalTime(start, QStringLiteral("ddd d MMM HH:mm:ss")) + QStringLiteral(" to ") +
               LocalTime(start + chart_.interval_ms, QStringLiteral("HH:mm:ss"));
  // Stops here, as loss, times and bursts mean nothing without probes.
  if (s.count == 0) {
    lines << QStringLiteral("No probes");
    return lines.join(QLatin1Char('\n'));
  }
  lines << QStringLiteral("Sent: %1, lost: %2 (%3)")
               .arg(s.count)
               .arg(s.lost)
               .arg(Percent(s.lost, s.count));
  // Best and worst are read unchecked: a summary with a median must have both.
  if (s.p50_us) {
    lines << QStringLiteral("Median: ") + MsText(*s.p50_us);
    lines << QStringLiteral("Best: %1, worst: %2").arg(MsText(*s.min_us), MsText(*s.max_us));
  }
  lines << QStringLiteral("Jitter: ") + JitterText(cell);
  lines << QStringLiteral("Loss bursts: ") + BurstsText(cell);
  const RouteMarks& marks = marks_.intervals[static_cast<size_t>(index)];
  const QString verdict =
      VerdictText(marks.loss[static_cast<size_t>(lane)], marks.delay[static_cast<size_t>(lane)]);
  // Verdicts start in lower case for the table's Note; on a line of its own "loss begins here"
  // becomes "Loss begins here".
  if (!verdict.isEmpty()) lines << verdict.left(1).toUpper() + verdict.mid(1);
  // Hop 0 stands for no such hop, and the hop where loss begins has said so in its verdict: with
  // loss beginning at hop 4, every lane but hop 4's gets this line.
  if (marks.loss_begins_hop != 0 && marks.loss_begins_hop != l.hop)
    lines << QStringLiteral("Loss begins at hop %1").arg(marks.loss_begins_hop);
  return lines.join(QLatin1Char('\n'));
}

// A route change wins over the figures in whichever lane the pointer is, and of two marks close
// together the first in the chart's list does. A mark at 200 answers from 196 to 204.
QString RouteHistoryView::TextAt(const QPoint& at) const {
  if (!lanes_->InPlot(at)) return {};
  const int lane = lanes_->LaneAt(at.y());
  if (lane < 0) return {};
  // A route change within a few pixels of its mark.
  for (const RouteChangeMark& change : chart_.changes)
    if (std::abs(lanes_->XOf(change.time_ms) - at.x()) <= 4)
      return QStringLiteral("Route change at hop %1, %2\nFrom %3 to %4")
          .arg(change.hop)
          .arg(LocalTime(change.time_ms, QStringLiteral("ddd d MMM HH:mm:ss")),
               Utf8(change.old_address), Utf8(change.new_address));
  return LaneText(lane, RouteIntervalAt(chart_, lanes_->TimeAt(at.x())));
}

// The middle of the part that is drawn: an interval may reach past the plot at either end. One
// from 80 to 120 with the plot starting at 100 gives 110.
QPoint RouteHistoryView::PointOf(int lane, int index) const {
  const QRect r = lanes_->LaneRect(lane);
  const double x0 = lanes_->XOf(chart_.IntervalStart(index));
  const double x1 = lanes_->XOf(chart_.IntervalStart(index + 1));
  return QPoint(static_cast<int>(std::lround((std::max<double>(x0, lanes_->PlotLeft()) +
                                              std::min<double>(x1, lanes_->PlotRight())) /
                                             2)),
                r.center().y());
}

// All figures are of the whole span, from the whole chart's marks and the last lane's whole cell;
// moving the cursor changes none of them.
std::vector<ChartFigure> RouteHistoryView::Figures() const {
  std::vector<ChartFigure> figures;
  // Also keeps the code below from asking an empty chart for its last lane.
  if (chart_.lanes.empty()) {
    figures.push_back(
        {problem_.isEmpty() ? QStringLiteral("Nothing of this route is recorded.") : problem_});
    return figures;
  }
  // Hop numbers serve as positions, hop 4 being lanes[3], so the lanes must run from hop 1 without
  // a gap. Hop 0 means that it begins nowhere.
  auto hop_named = [&](int hop) {
    if (hop == 0) return QStringLiteral("nowhere");
    const RouteLane& lane = chart_.lanes[static_cast<size_t>(hop - 1)];
    return QStringLiteral("hop %1 (%2)").arg(hop).arg(AddressesText(lane));
  };
  // Where loss begins, by the address the hop lost at (it may have answered from others too).
  auto loss_hop_named = [&](int hop) {
    if (hop == 0) return hop_named(hop);
    const RouteLane& lane = chart_.lanes[static_cast<size_t>(hop - 1)];
    // An index into the lane's addresses. Where there is none, or it lies past the end, the hop is
    // named by all its addresses instead.
    const std::optional<size_t> at = LostAtAddress(lane.whole);
    if (!at || *at >= lane.addresses.size()) return hop_named(hop);
    return QStringLiteral("hop %1 (%2)").arg(hop).arg(Utf8(lane.addresses[*at]));
  };
  figures.push_back({QStringLiteral("In the chart:"), true});
  figures.push_back({QStringLiteral("Hops: %1").arg(chart_.lanes.size())});
  figures.push_back({QStringLiteral("Loss begins: ") + loss_hop_named(marks_.whole.loss_begins_hop),
                     false,
                     QStringLiteral("The first hop whose loss carries on to every hop after it "
                                    "and to the server")});
  figures.push_back({QStringLiteral("Delay begins: ") + hop_named(marks_.whole.delay_begins_hop)});
  const RouteLane& last = chart_.lanes.back();
  const IntervalSummary& s = last.whole.summary;
  figures.push_back({QStringLiteral("Last hop:"), true});
  figures.push_back({QStringLiteral("Sent: %1").arg(s.count)});
  figures.push_back({QStringLiteral("Lost: %1 (%2)").arg(s.lost).arg(Percent(s.lost, s.count))});
  figures.push_back({QStringLiteral("Jitter: ") + JitterText(last.whole), false,
                     QStringLiteral("The mean difference of consecutive round trips; a lost "
                                    "probe breaks the chain")});
  figures.push_back(
      {QStringLiteral("Loss bursts: ") + BurstsText(last.whole), false,
       QStringLiteral("The longest run of lost probes, and the runs of two or more")});
  if (!chart_.changes.empty())
    figures.push_back({QStringLiteral("Route changes: %1").arg(chart_.changes.size())});
  return figures;
}

// Grabs the lanes and not their scroll area, whose picture would end at the viewport.
QImage RouteHistoryView::Image() const { return lanes_->grab().toImage(); }

}  // namespace zl

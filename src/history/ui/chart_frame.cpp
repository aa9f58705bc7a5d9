/*
 * Builds and clears the common parts of a chart, and words its figures. AddAxesAndBands() comes
 * first on an empty chart and returns the axes that Attach() needs for each further series.
 * ClearChart() deletes those axes, so a ChartAxes kept from before must not be used after it.
 */
#include "history/ui/chart_frame.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

#include "history/ui/rating_bands.h"
#include "probe/rating_scale.h"

namespace zl {

ChartAxes AddAxesAndBands(QChart* chart, qint64 first, qint64 last, double top,
                          const QString& format) {
  ChartAxes axes;
  axes.time = new QDateTimeAxis;
  axes.time->setFormat(format);
  axes.time->setTitleText(QStringLiteral("Time"));
  axes.time->setTickCount(5);
  axes.time->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
  axes.ms = new QValueAxis;
  axes.ms->setTitleText(QStringLiteral("Round trip (ms)"));
  axes.ms->setLabelFormat(QStringLiteral("%d"));
  axes.ms->setRange(0, top);
  axes.ms->applyNiceNumbers();
  // Read back after the rounding, since the bands and the right-hand axis must end at the top that
  // is shown, not at the one asked for.
  axes.top = axes.ms->max();
  auto* band_axis = new QCategoryAxis;
  band_axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
  band_axis->setRange(0, axes.top);
  band_axis->setGridLineVisible(false);
  chart->addAxis(axes.time, Qt::AlignBottom);
  chart->addAxis(axes.ms, Qt::AlignLeft);
  chart->addAxis(band_axis, Qt::AlignRight);
  for (const RatingBand& band : RatingBands()) {
    // Stops at the first band that starts at or above the top, which relies on the bands coming in
    // ascending order. A band that crosses the top is cut: one from 100 to 300 under a top of 150
    // is drawn to 150.
    if (band.from_ms >= axes.top) break;
    const double upper = std::min<double>(band.to_ms, axes.top);
    // The area owns its edges: removing it from the chart deletes them with it.
    auto* area = new QAreaSeries;
    auto* upper_line = new QLineSeries(area);
    upper_line->append(static_cast<qreal>(first), upper);
    upper_line->append(static_cast<qreal>(last), upper);
    auto* lower_line = new QLineSeries(area);
    lower_line->append(static_cast<qreal>(first), band.from_ms);
    lower_line->append(static_cast<qreal>(last), band.from_ms);
    area->setUpperSeries(upper_line);
    area->setLowerSeries(lower_line);
    area->setName(QString::fromStdString(RatingName(band.rating)));
    area->setBrush(band.colour);
    area->setPen(Qt::NoPen);
    chart->addSeries(area);
    area->attachAxis(axes.time);
    area->attachAxis(axes.ms);
    // A category takes only its upper end and starts where the one before it ended, so the labels
    // line up with the areas.
    band_axis->append(area->name(), upper);
  }
  return axes;
}

void Attach(QChart* chart, QAbstractSeries* series, const ChartAxes& axes) {
  // The series must be on the chart before an axis can be attached to it; from here the chart owns
  // it.
  chart->addSeries(series);
  series->attachAxis(axes.time);
  series->attachAxis(axes.ms);
}

QAreaSeries* Band(const QList<QPointF>& lower, const QList<QPointF>& upper) {
  auto* area = new QAreaSeries;
  auto* upper_line = new QLineSeries(area);
  upper_line->replace(upper);
  auto* lower_line = new QLineSeries(area);
  lower_line->replace(lower);
  area->setUpperSeries(upper_line);
  area->setLowerSeries(lower_line);
  area->setPen(Qt::NoPen);
  return area;
}

void ClearChart(QChart* chart) {
  chart->removeAllSeries();
  // axes() returns a list of its own, so removing axes does not disturb the loop. removeAxis()
  // hands the axis back to the caller, hence the delete.
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
}

QString KeyGlyphOf(Qt::PenStyle style) {
  return QString::fromUtf16(style == Qt::DashLine  ? kKeyDashes
                            : style == Qt::DotLine ? kKeyDots
                                                   : kKeyLine);
}

QString LocalTime(int64_t ms, const QString& format) {
  return QDateTime::fromMSecsSinceEpoch(ms).toString(format);
}

// Three significant digits or so: a loopback's few microseconds read as 0.004 ms, not 0.00.
QString MsText(uint32_t us) {
  // 4 gives "0.004 ms", 4,250 gives "4.25 ms", 42,500 gives "42.5 ms" and 120,000 gives "120 ms".
  const int decimals = us < 1'000 ? 3 : us < 10'000 ? 2 : us < 100'000 ? 1 : 0;
  return QString::number(us / 1000.0, 'f', decimals) + QStringLiteral(" ms");
}

QString Percent(uint32_t part, uint32_t whole) {
  if (whole == 0) return QStringLiteral("-");
  const double share = 100.0 * part / whole;
  // 1 of 40 gives "2.5%" and 1 of 4 gives "25%"; exactly none skips the decimal and gives "0%".
  if (share != 0 && share < 10) return ShareWithDecimal(share);
  return QString::number(share, 'f', 0) + QStringLiteral("%");
}

QString ShareWithDecimal(double share) {
  // Below 0.05 one decimal would round to "0.0%", so 1 lost of 3,000 reads "<0.1%".
  if (share > 0 && share < 0.05) return QStringLiteral("<0.1%");
  return QString::number(share, 'f', 1) + QStringLiteral("%");
}

}  // namespace zl

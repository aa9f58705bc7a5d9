// The record's chart of the Latency History: per interval of a span the median round trip as a
// line and the spread around it as smoke, each interval's loss as a mark coloured by its share,
// the Link Tests as stars in their rating's colour, and the times polling was off hatched; the
// figures beside it; and what hovering it shows.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <vector>

#include "history/ui/chart_frame.h"
#include "record/record_chart.h"

class QChart;

namespace zl {

// What the record's chart last drew.
struct RecordPicture {
  int replies = 0;  // probes drawn: replies, and those lost
  int losses = 0;
  std::vector<KeyEntry> key;
};

// Draws the record's chart afresh.
RecordPicture PaintRecord(QChart* chart, const RecordChart& rc);

// The figures beside the record's chart; problem, where not empty, says why the record could
// not be read.
std::vector<ChartFigure> RecordFigures(const RecordChart& rc, const QString& problem);

// What hovering the record's chart at `at` (the chart's coordinates, plot its plot area) shows:
// a Link Test's figures near its star, else the figures of the interval under it.
QString RecordTextAt(const QRectF& plot, const RecordChart& rc, const QPointF& at);
// What hovering interval `index` shows; empty where there is none.
QString IntervalText(const RecordChart& rc, int index);
// What hovering Link Test `index` shows; empty where there is none.
QString LinkTestText(const RecordChart& rc, size_t index);

}  // namespace zl

// The live chart of the Latency History: the round trips of its rows' last probes, a line per
// row (per hop of a trace) with the lost probes as triangles along the top; the figures beside
// it; and what hovering it shows.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

#include "history/ui/chart_frame.h"
#include "history/view/history_window.h"
#include "record/range_stream.h"

class QChart;

namespace zl {

// What the live chart last drew.
struct LivePicture {
  TimeSpan span;    // the time axis
  double top = 0;   // the round-trip axis's top as shown
  int replies = 0;  // probes drawn, over all lines: replies and lost-probe markers
  int losses = 0;
  std::vector<KeyEntry> key;
};

// Draws the lines afresh on the chart, on a frame that spans their probes.
LivePicture PaintLive(QChart* chart, const std::vector<HistoryWindow::Line>& lines);

// The figures beside the live chart: under "Whole polling:" the rows' own (the list's), under
// "In the chart:" those of the probes the chart holds.
std::vector<ChartFigure> LiveFigures(const std::vector<HistoryWindow::Line>& lines);

// What hovering the live chart at `at` (the chart's coordinates, plot its plot area) shows: the
// probe under it, of the line nearest it; empty where there is none.
QString LiveTextAt(const QRectF& plot, const LivePicture& picture,
                   const std::vector<HistoryWindow::Line>& lines, const QPointF& at);

}  // namespace zl

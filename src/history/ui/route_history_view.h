// The Latency History's "Route" view: one lane per hop of a recorded route, top to bottom in hop
// order, all on one time axis; each lane draws its hop's median round trip as a line, the spread
// as smoke and each interval's loss as a mark, with the hop's addresses and name at its left.
// Route changes are marks across the lanes. A time cursor (a click, or the arrow keys) picks an
// interval, and the table beside the lanes gives every hop's figures in it, as a trace at that
// moment. Where loss begins is marked per interval; loss or delay that one hop shows alone is
// greyed and named as that router's own.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "evidence/route_marks.h"
#include "history/ui/chart_frame.h"
#include "history/ui/route_hop_text.h"
#include "record/route_chart.h"

class QLabel;
class QScrollArea;
class QShowEvent;
class QSplitter;
class QTableWidget;

namespace zl {

class RouteLanes;

class RouteHistoryView : public QWidget {
  Q_OBJECT

 public:
  // The route table's columns, in order.
  enum Column {
    kHopColumn,
    kAddressColumn,
    kNameColumn,
    kSentColumn,
    kLossColumn,
    kMedianColumn,
    kBestColumn,
    kWorstColumn,
    kJitterColumn,
    kBurstsColumn,
    kNoteColumn,
    kColumnCount
  };

  explicit RouteHistoryView(QWidget* parent = nullptr);

  // Shows `chart` (problem: why there is none, when not empty). The cursor stays at its time
  // where the new chart holds it, else goes to the last interval.
  void SetChart(RouteChart chart, const QString& problem = {});
  const RouteChart& Chart() const { return chart_; }
  const RouteChartMarks& Marks() const { return marks_; }

  // The interval under the cursor (-1: none, in a chart without intervals), and moving it.
  int CursorInterval() const { return cursor_; }
  void SetCursorInterval(int index);
  void SetCursorTime(int64_t time_ms);
  void StepCursor(int steps);

  // What hovering the lanes at `at` (the lanes' own coordinates) shows: a route change near its
  // mark, else the hop's figures in the interval under it; empty outside the lanes.
  QString TextAt(const QPoint& at) const;
  // What hovering lane `lane` in interval `index` shows.
  QString LaneText(int lane, int index) const;
  // Where the middle of interval `index` of lane `lane` is drawn, in the lanes' coordinates.
  QPoint PointOf(int lane, int index) const;

  // The figures beside the chart: the span's and the cursor's.
  std::vector<ChartFigure> Figures() const;

  QWidget* Lanes() const;
  QScrollArea* LanesArea() const { return lanes_area_; }
  QTableWidget* Table() const { return table_; }
  QLabel* CursorLabel() const { return cursor_label_; }
  // The lanes as a picture, every lane drawn however far they scroll.
  QImage Image() const;

  // A drag across the lanes zooms: the part of the span between two shares of its width; a
  // right click goes back.
  std::function<void(double from, double to)> on_zoom;
  std::function<void()> on_back;

 private:
  friend class RouteLanes;
  void FillTable();
  // Every figure column as wide as the widest figure it can show, the words' columns sharing
  // the rest and wrapping; the table as wide as that takes.
  void FitColumns();
  // The table's frame and scroll bar; and its width with every column in view.
  int TableFrame() const;
  int TableWidth() const;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void ShareWidth();

  RouteChart chart_;
  RouteChartMarks marks_;
  QString problem_;
  int cursor_ = -1;
  RouteLanes* lanes_ = nullptr;
  QScrollArea* lanes_area_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* cursor_label_ = nullptr;
  QSplitter* split_ = nullptr;
  bool user_split_ = false;  // the user has dragged the splitter's handle: the split is theirs
};

}  // namespace zl

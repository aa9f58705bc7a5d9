// The "Latency History" window: the round trips of one polled host, or of every hop of a trace,
// over time, on the rating scale's bands, with the lost probes marked where they happened and
// the row's current figures beside the chart. It follows its rows while polling runs (redrawn a
// few times a second at most) and keeps its last picture when they stop or leave the list.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "monitor/rtt_history.h"

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zl {

class LatencyHistoryWindow : public QWidget {
  Q_OBJECT

 public:
  // One line of the chart: a row's history and what to call it.
  struct Line {
    std::shared_ptr<const RowHistory> history;
    QString name;
  };
  // Asked at every redraw for the lines to show: the window follows its rows as the list
  // changes. The lines it last had stay when it returns none.
  using Source = std::function<std::vector<Line>()>;

  static constexpr int kRedrawIntervalMs = 250;

  LatencyHistoryWindow(const QString& subject, Source source, QWidget* parent);
  ~LatencyHistoryWindow() override;

  void SetSource(Source source);
  // Looks for new samples now instead of at the next tick (the tick calls it).
  void Refresh();

  // The chart as an image, at the screen's pixel density.
  QImage ChartImage() const;
  void CopyImage();
  bool SavePng(const QString& path) const;
  // Asks where, then saves.
  void SavePngAs();

  const std::vector<Line>& Lines() const { return lines_; }
  QChart* Chart() const { return chart_; }
  QChartView* ChartView() const { return view_; }
  // The figures beside the chart, one label per line of text.
  std::vector<QLabel*> FigureLabels() const { return figure_labels_; }
  QPushButton* CopyButton() const { return copy_button_; }
  QPushButton* SaveButton() const { return save_button_; }
  int RedrawCount() const { return redraws_; }
  // Probes drawn at the last redraw, over all lines: replies and lost-probe markers.
  int ReplyPoints() const { return replies_drawn_; }
  int LossPoints() const { return losses_drawn_; }

 private:
  void Redraw();
  void ShowFigures();
  void SetFigureText(size_t index, const QString& text);

  Source source_;
  std::vector<Line> lines_;
  std::vector<uint64_t> drawn_revisions_;
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QWidget* side_panel_ = nullptr;
  int side_width_ = 0;
  QVBoxLayout* figures_ = nullptr;
  std::vector<QLabel*> figure_labels_;
  QPushButton* copy_button_ = nullptr;
  QPushButton* save_button_ = nullptr;
  QTimer* timer_ = nullptr;
  int redraws_ = 0;
  int replies_drawn_ = 0;
  int losses_drawn_ = 0;
};

}  // namespace zl

// The "Latency History" window: the round trips of one polled host, or of every hop of a trace,
// over time, on the rating scale's bands, with the lost probes marked where they happened and
// the row's current figures beside the chart. It follows its rows while polling runs (redrawn a
// few times a second at most) and keeps its last picture when they stop or leave the list.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "history/view/history_window.h"

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zl {

class LatencyHistoryWindow : public HistoryWindow {
  Q_OBJECT

 public:
  LatencyHistoryWindow(const QString& subject, Source source, QWidget* parent);
  ~LatencyHistoryWindow() override;

  void SetSource(Source source) override;
  void Refresh() override;

  QImage ChartImage() const override;
  void CopyImage() override;
  bool SavePng(const QString& path) const override;
  // Asks where, then saves.
  void SavePngAs();

  const std::vector<Line>& Lines() const override { return lines_; }
  QChart* Chart() const { return chart_; }
  QChartView* ChartView() const { return view_; }
  // The figures beside the chart, one label per line of text: under "Whole polling:" the row's
  // own figures (the list's), under "In the chart:" those of the probes the chart holds.
  std::vector<QLabel*> FigureLabels() const { return figure_labels_; }
  QPushButton* CopyButton() const { return copy_button_; }
  QPushButton* SaveButton() const { return save_button_; }
  int RedrawCount() const { return redraws_; }
  // Probes drawn at the last redraw, over all lines: replies and lost-probe markers.
  int ReplyPoints() const { return replies_drawn_; }
  int LossPoints() const { return losses_drawn_; }

 private:
  void Redraw();
  // One line beside the chart: a figure, or the heading of the figures below it.
  struct Figure {
    Figure(QString text, bool heading = false, QString explained = {})
        : text(std::move(text)), heading(heading), explained(std::move(explained)) {}
    QString text;
    bool heading;
    QString explained;  // its tooltip
  };
  void ShowFigures();
  void SetFigure(size_t index, const Figure& figure);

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

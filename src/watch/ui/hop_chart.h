// The chart beside a hop's row in the route's live view, as the lower pane of a tracer's window
// draws one: the hop's last ten minutes on a scale all hops share (its top written in a corner),
// the median of each moment as a line, the spread of the round trips around it as smoke, and a
// red mark along the top where a probe was lost. Tall enough to read at 1x (three text lines).
#pragma once

#include <QWidget>
#include <cstdint>

#include "watch/ui/hop_history.h"

namespace zl {

class HopChart : public QWidget {
  Q_OBJECT

 public:
  HopChart(const HopHistory& history, int hop, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The scale's top, in microseconds.
  void SetScale(uint32_t top_us);
  uint32_t scale() const { return top_us_; }

  // The height of a chart (and so of its row) in a widget whose font has `line_height`.
  static int HeightFor(int line_height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const HopHistory& history_;
  int hop_;
  uint32_t top_us_ = 1000;
};

// A scale's top for charts whose longest round trip is `longest_us`: the next of 1, 2, 4, 5
// times a power of ten milliseconds at or above it (at least 1 ms), so that its label and the
// line at half of it read as round figures.
uint32_t ChartTopUs(uint32_t longest_us);

}  // namespace zl

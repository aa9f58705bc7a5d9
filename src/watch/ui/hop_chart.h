// The small chart beside a hop's row in the route's live view: its round trips of the last ten
// minutes as a line on the scale all hops share, and each lost probe as a red mark at the top.
#pragma once

#include <QWidget>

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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const HopHistory& history_;
  int hop_;
  uint32_t top_us_ = 1000;
};

}  // namespace zl

// A label of wrapped text whose height follows its width: the Latency History's chart key and
// the hint above the chart. A window's minimum size does not ask a label how tall its wrapped
// lines are, so the label holds that height as its minimum (for the width it has), or a small
// window lays it over the chart.
#pragma once

#include <QLabel>

class QResizeEvent;

namespace zl {

class KeyLabel : public QLabel {
 public:
  // Takes the height the text needs at the label's width as the minimum.
  void Fit();

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

}  // namespace zl

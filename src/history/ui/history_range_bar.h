// The bar above the Latency History's chart, once the record is offered: whose record ("Host",
// every recorded host and route), which view of it ("View": the host's round trips or the route's
// lanes), which span ("Range") and Back from a zoom, with a hint on how to zoom. The window
// connects its controls and fills its lists.
#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

namespace zl {

class HistoryRangeBar : public QWidget {
 public:
  // The Host list's item data for the recorder (RangeSeries::lane) an item shows.
  static constexpr int kLaneRole = Qt::UserRole + 1;
  // Its item data for a route's item (true), which shows the Route view.
  static constexpr int kRouteRole = Qt::UserRole + 2;

  HistoryRangeBar();

  QComboBox* HostBox() const { return host_box_; }
  QComboBox* ViewBox() const { return view_box_; }
  QComboBox* RangeBox() const { return range_box_; }
  QPushButton* BackButton() const { return back_button_; }

 private:
  QComboBox* host_box_ = nullptr;
  QComboBox* view_box_ = nullptr;
  QComboBox* range_box_ = nullptr;
  QPushButton* back_button_ = nullptr;
};

}  // namespace zl

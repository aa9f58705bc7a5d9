// The route's live view: the window of a route watch. A row per hop (hop, address, name, sent,
// loss of the last minute and since the start, last, median, best, worst, jitter), the rating
// colour of the hop's last minute beside its number, a small chart of its last ten minutes, a
// child row for each further address of a hop that several answer, and the watch's state below
// with "Route History..." (the record's route over time), "Stop Watching" and "Close".
// Escape and Ctrl+W close it, as they close a chart; closing it does not stop the watch.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <map>

#include "watch/route_round.h"
#include "watch/route_snapshot.h"
#include "watch/ui/hop_history.h"
#include "watch/watch_status.h"

namespace zl {

class HopChart;

class RouteViewWindow : public QWidget {
  Q_OBJECT

 public:
  // The columns, in order.
  enum Column {
    kHopColumn,
    kAddressColumn,
    kNameColumn,
    kSentColumn,
    kLossMinuteColumn,
    kLossColumn,
    kLastColumn,
    kMedianColumn,
    kBestColumn,
    kWorstColumn,
    kJitterColumn,
    kChartColumn,
    kColumnCount
  };
  static QString ColumnTitle(int column);

  explicit RouteViewWindow(QWidget* parent = nullptr);

  // A new watch of host: the rows and charts of the one before go.
  void Begin(const QString& host);
  void ShowStatus(WatchStatus status);
  void ShowSnapshot(const RouteSnapshot& snapshot);
  void AddRound(const RouteRound& round);
  // The watch has ended: the figures stay, "Stop Watching" goes grey and "Save a report..."
  // comes on.
  void Ended();

  // "Stop Watching" was pressed.
  std::function<void()> on_stop;
  // "Save a report..." was pressed.
  std::function<void()> on_save_report;
  // What "Route History..." opens: the record's route toward this watch's host over time. None:
  // the button is not shown.
  void SetRouteHistory(std::function<void()> open);

  QTreeWidget* table() const { return table_; }
  QLabel* status_label() const { return status_; }
  QPushButton* stop_button() const { return stop_button_; }
  QPushButton* save_report_button() const { return save_report_button_; }
  QPushButton* history_button() const { return history_button_; }
  const HopHistory& history() const { return history_; }
  HopChart* ChartOf(int hop) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillRow(QTreeWidgetItem* item, const HopFigures& hop, const HopAddress* address);

  QLabel* heading_;
  QTreeWidget* table_;
  QLabel* status_;
  QPushButton* history_button_;
  QPushButton* stop_button_;
  QPushButton* save_report_button_;
  QPushButton* close_button_;
  std::function<void()> open_history_;
  HopHistory history_;
  std::map<int, HopChart*> charts_;
  QString host_;
};

// "12.3" below 10 ms, "45" from there: a round trip in microseconds as milliseconds; "" for none.
QString MillisecondsText(uint32_t us, bool answered);

}  // namespace zl

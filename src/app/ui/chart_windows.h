// The main window's "Latency History" side: the polled rows' round trips, kept in step with the
// result list's rows, and the chart windows, one per host, that show them.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

#include "core/result_list.h"
#include "history/view/history_window.h"
#include "history/view/history_window_factory.h"
#include "monitor/rtt_history.h"

class QTreeWidget;
class QWidget;

namespace zl {

class LatencyHistoryWindows : public QObject {
 public:
  // owner: the main window, beside which charts open; list: its result list's tree, whose row
  // changes the history follows from here on; rows: the list's rows, which name the charts.
  LatencyHistoryWindows(QWidget* owner, QTreeWidget* list, ResultList* rows,
                        HistoryWindowFactory factory);
  // Closes every chart, before the history they read goes.
  ~LatencyHistoryWindows() override;

  RttHistory& History() { return history_; }
  // The record of polling the charts offer besides their live lines; "" for none.
  void SetRecordFile(std::string path) { record_file_ = std::move(path); }
  // Opens (or raises) the window of list row `row`'s host; null for a row that does not exist,
  // and after a warning when the chart cannot be had.
  HistoryWindow* Open(int row);
  // Opens (or raises) the window of the record of `host`, which need not be a row of the list;
  // null without a record file, and after a warning when the chart cannot be had.
  HistoryWindow* OpenRecorded(const std::string& host);
  std::vector<HistoryWindow*> Windows() const;
  void CloseAll();

  // Host, address and hop of a list row, as a chart names its line.
  std::string RowName(int row) const;
  // Gives every listed row's history its row's name, before the rows may go.
  void NameRows();
  // The route's chart of a Link Test: every hop polled since the trace filled the list, those
  // the test has removed from it included.
  std::vector<HistoryWindow::Line> Route();

 private:
  // Keeps the history's row numbers in step with the list's, in the step that changes it.
  void FollowListChanges();
  // Places a new chart beside the main window and shows it.
  void Place(HistoryWindow* window);

  QWidget* owner_;
  QTreeWidget* list_;
  ResultList* rows_;
  HistoryWindowFactory factory_;
  RttHistory history_;
  std::map<std::string, QPointer<HistoryWindow>> windows_;  // by host and address
  std::string record_file_;
};

}  // namespace zl

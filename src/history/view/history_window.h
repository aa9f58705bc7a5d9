// What the rest of the program knows of a "Latency History" window: the chart itself lives in a
// module of its own (with Qt Charts) that is loaded only when the first chart opens, so callers
// hold the window through this interface and never link the chart. The module is built from
// these same lines: a change of this class, of Line or of Source changes the layout both sides
// assume, so it takes a new entry name (kHistoryModuleEntry) with it.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/rtt_history.h"

namespace zl {

class HistoryWindow : public QWidget {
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

  using QWidget::QWidget;

  // Follows `source` from now on, and looks at it at once.
  virtual void SetSource(Source source) = 0;
  // Looks for new samples now instead of at the next tick (the tick calls it).
  virtual void Refresh() = 0;

  // The chart as an image, at the screen's pixel density.
  virtual QImage ChartImage() const = 0;
  virtual void CopyImage() = 0;
  virtual bool SavePng(const QString& path) const = 0;

  virtual const std::vector<Line>& Lines() const = 0;

  // Offers the record of polling kept in `record_path` beside the live line: the time ranges
  // of `host` and of every other host recorded. With `live` false the window has no live line
  // (its host is not a polled row) and opens on a range of the record.
  virtual void ShowRecord(const std::string& record_path, const std::string& host, bool live) = 0;
  // Offers the record at `record_path` as ShowRecord does, and opens on the Route view of the
  // route toward `server` (its drop-down entry, the entry's label or its host): every hop of it
  // in a lane of its own, on a range of the record.
  virtual void ShowRoute(const std::string& record_path, const std::string& server) = 0;
};

}  // namespace zl

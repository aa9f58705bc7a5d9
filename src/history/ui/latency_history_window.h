// The "Latency History" window: the round trips of one polled host, or of every hop of a trace,
// over time, on the rating scale's bands, with the lost probes marked where they happened and
// the row's current figures beside the chart. It follows its rows while polling runs (redrawn a
// few times a second at most) and keeps its last picture when they stop or leave the list.
//
// With the record of polling it also shows the past of any recorded host: the last hour, six
// hours, day, week or month, per interval the median round trip as a line and the spread around
// it (10th to 90th percentile) as smoke, each interval's loss as a mark coloured by its share,
// the Link Tests by their rating, and nothing where polling was off. A drag across the chart
// zooms into a span; Back (or Backspace) returns.
#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "evidence/evidence_report.h"
#include "history/ui/chart_frame.h"
#include "history/ui/live_painter.h"
#include "history/ui/report_job.h"
#include "history/view/history_window.h"
#include "record/record_chart.h"
#include "record/span_navigator.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zl {

class HistoryRangeBar;
class RouteHistoryView;
class ZoomView;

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
  void ShowRecord(const std::string& record_path, const std::string& host, bool live) override;
  void ShowRoute(const std::string& record_path, const std::string& server) override;

  // The Route view of the recorded route toward `server` (RecordedRoute's entry, label or
  // target); the host's own view again with SetRecordHost. False (and nothing changes) when the
  // record has no such route.
  bool SetRoute(const std::string& server);
  bool RouteShown() const { return route_mode_; }
  RouteHistoryView* Route() const { return route_view_; }
  // "Host" or "Route": the view of the host chosen, or of the route toward it.
  QComboBox* ViewBox() const { return view_box_; }

  // The ranges the window offers, in the order of its "Range" list.
  using Range = ChartRange;
  void SetRange(Range range);
  Range CurrentRange() const { return navigator_.range(); }
  // Shows the record of another recorded host: of one recorder (RangeSeries::lane) where
  // several recorded it side by side.
  void SetRecordHost(const std::string& host, int lane = 0);
  const std::string& RecordHost() const { return record_host_; }
  // Zooms the record's chart into [from_ms, to_ms); Back returns to the span before.
  void ZoomTo(int64_t from_ms, int64_t to_ms);
  void Back();
  // Writes the span shown (the record's finest detail in it) as CSV; false when it could not.
  bool ExportCsv(const QString& path, QString* error = nullptr);
  // Asks where, then writes.
  void ExportCsvAs();
  // The support desk's report of the span shown, as `zephlink --record HOST --html` writes it
  // for that span (a self-contained page) and as its text (--text). Gathered off the window's
  // thread; the status then says where it went, a box why it could not be made or saved.
  void SaveReport(const QString& path);
  // Asks where, then saves.
  void SaveReportAs();
  // The text, onto the clipboard.
  void CopyReport();
  // A report is being gathered: another is not started until it is done.
  bool ReportBusy() const { return report_job_.Busy(); }
  // The record's span and chart last drawn (empty in the live range).
  const RecordChart& RecordShown() const { return record_chart_; }
  // What hovering interval `index` of the record's chart shows.
  QString IntervalText(int index) const;
  // What hovering the chart at `at` (the chart's coordinates) shows: in the record's ranges a
  // Link Test's figures near its star, else the figures of the interval under it; in the live
  // range the probe under it (of the line nearest it); empty where there is none.
  QString TextAt(const QPointF& at) const;
  QString LinkTestText(size_t index) const;
  QComboBox* RangeBox() const { return range_box_; }
  QComboBox* HostBox() const { return host_box_; }
  QPushButton* BackButton() const { return back_button_; }
  QPushButton* ExportButton() const { return export_button_; }
  QPushButton* SaveReportButton() const { return save_report_button_; }
  QPushButton* CopyReportButton() const { return copy_report_button_; }
  QChart* Chart() const { return chart_; }
  QChartView* ChartView() const { return view_; }
  // The chart's key below it, and the names it gives, in order; the chart and key together, as
  // the image shows them.
  QLabel* Key() const { return key_; }
  const QStringList& KeyTexts() const { return key_texts_; }
  QWidget* ChartArea() const { return chart_area_; }
  // The figures beside the chart, one label per line of text: under "Whole polling:" the row's
  // own figures (the list's), under "In the chart:" those of the probes the chart holds.
  std::vector<QLabel*> FigureLabels() const { return figure_labels_; }
  QPushButton* CopyButton() const { return copy_button_; }
  QPushButton* SaveButton() const { return save_button_; }
  int RedrawCount() const { return redraws_; }
  // Probes drawn at the last redraw, over all lines: replies and lost-probe markers.
  int ReplyPoints() const { return replies_drawn_; }
  int LossPoints() const { return losses_drawn_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Redraw();
  // Names the window, its accessible name and the chart after `subject`.
  void ShowSubject(const QString& subject);
  // The record's span now due: the range's last hours up to now, or the zoom's span.
  void ReadRecord();
  void RedrawRecord();
  // After a zoom or Back: the navigator's span read and drawn.
  void ShowZoom();
  void FillHostBox();
  // Takes `lane` of record_host_ as the one shown, and picks it in the Host list.
  void ShowLane(int lane);
  void ShowKey(const std::vector<KeyEntry>& entries);
  // Beside the chart, and the side's width for them: wider for a route's hops, each a line.
  void ApplyFigures(const std::vector<ChartFigure>& figures, bool wide = false);
  void ShowStatus(const QString& text);
  // A saved file's place, as the status names it.
  static QString WhereText(const QString& path);
  void SetFigure(size_t index, const ChartFigure& figure);
  // The span shown: the range's or the zoom's, or in the live range the live line's first probe
  // until now.
  TimeSpan SpanShown() const;
  // What the report of the span shown asks the record for.
  EvidenceRequest ReportRequest() const;
  // Gathers the report of `request` and saves it to path (HTML), or (path empty) puts its text
  // on the clipboard.
  void MakeReport(const EvidenceRequest& request, const QString& path);

  Source source_;
  std::vector<Line> lines_;
  std::vector<uint64_t> drawn_revisions_;
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QWidget* chart_area_ = nullptr;
  QLabel* key_ = nullptr;
  QStringList key_texts_;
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
  // The live chart as last drawn.
  LivePicture live_picture_;

  // The record: where, of whom, which span (with the zoom's earlier spans).
  std::string record_path_;
  std::string record_host_;
  int record_lane_ = 0;
  bool follow_own_lane_ = false;  // a polled row's chart: record_lane_ is this program's own
  std::string live_host_;         // the host of the live line ("" without one)
  SpanNavigator navigator_;
  RecordChart record_chart_;
  QString record_problem_;  // why the record could not be read, for the figures
  ZoomView* zoom_ = nullptr;
  QString subject_;
  HistoryRangeBar* record_bar_ = nullptr;
  QComboBox* range_box_ = nullptr;
  QComboBox* host_box_ = nullptr;
  QPushButton* back_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* save_report_button_ = nullptr;
  QPushButton* copy_report_button_ = nullptr;
  QLabel* status_ = nullptr;
  ReportJob report_job_;

  // The Route view: shown in the chart's place while route_mode_, of the route toward
  // route_server_.
  RouteHistoryView* route_view_ = nullptr;
  QComboBox* view_box_ = nullptr;
  bool route_mode_ = false;
  std::string route_server_;
  // Shows the chart or the route view, and the View list as it is.
  void ShowMode();
  // The route toward the host shown, when the record has one ("" when not).
  std::string RouteOfHost() const;
};

}  // namespace zl

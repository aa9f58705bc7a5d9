// The Latency History window's views and whose record they show: the host's chart or the route's
// lanes, the Host list of every recorded host and route, and the window's name after them.
#include <QChart>
#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <algorithm>

#include "history/ui/history_range_bar.h"
#include "history/ui/latency_history_window.h"
#include "history/ui/route_history_view.h"
#include "record/record_query.h"
#include "record/route_query.h"
#include "record/series_match.h"

namespace zl {

void LatencyHistoryWindow::ShowRecord(const std::string& record_path, const std::string& host,
                                      bool live) {
  record_path_ = record_path;
  record_host_ = host;
  record_lane_ = 0;
  follow_own_lane_ = live;
  live_host_ = live ? host : std::string();
  route_mode_ = false;
  record_bar_->show();
  export_button_->show();
  save_report_button_->show();
  copy_report_button_->show();
  FillHostBox();
  ShowMode();
  if (!live) ShowSubject(QString::fromUtf8(record_host_.data(), record_host_.size()));
  SetRange(live ? Range::kLive : Range::kDay);
}

void LatencyHistoryWindow::ShowRoute(const std::string& record_path, const std::string& server) {
  ShowRecord(record_path, server, false);
  if (!SetRoute(server))
    ShowStatus(QStringLiteral("The record holds no route to this server yet."));
}

bool LatencyHistoryWindow::SetRoute(const std::string& server) {
  const std::optional<RecordedRoute> route = FindRoute(RecordedRoutesAt(record_path_), server);
  if (!route) return false;
  route_mode_ = true;
  route_server_ = route->entry.empty() ? route->target : route->entry;
  // The host's view of it, when the user switches back: the server's rows, found by its host.
  record_host_ = route->target;
  record_lane_ = 0;
  follow_own_lane_ = false;
  const std::string name = route->name();
  for (int i = 0; i < host_box_->count(); ++i)
    if (host_box_->itemData(i, HistoryRangeBar::kRouteRole).toBool() &&
        host_box_->itemData(i).toByteArray().toStdString() == name)
      host_box_->setCurrentIndex(i);
  ShowSubject(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  ShowMode();
  SetRange(navigator_.live() ? Range::kDay : navigator_.range());
  return true;
}

std::string LatencyHistoryWindow::RouteOfHost() const {
  const std::optional<RecordedRoute> route =
      FindRoute(RecordedRoutesAt(record_path_), record_host_);
  return route ? route->name() : std::string();
}

void LatencyHistoryWindow::ShowMode() {
  chart_area_->setVisible(!route_mode_);
  route_view_->setVisible(route_mode_);
  export_button_->setEnabled(!route_mode_);
  view_box_->setCurrentIndex(route_mode_ ? 1 : 0);
  // Route is offered where the record has a route toward the host shown.
  if (auto* items = qobject_cast<QStandardItemModel*>(view_box_->model()))
    if (QStandardItem* route = items->item(1))
      route->setEnabled(route_mode_ || !RouteOfHost().empty());
}

void LatencyHistoryWindow::ShowSubject(const QString& subject) {
  setWindowTitle(QStringLiteral("Latency History - ") + subject);
  setAccessibleName(windowTitle());
  // A copied or saved image names its host or route by itself.
  chart_->setTitle(subject);
}

void LatencyHistoryWindow::FillHostBox() {
  // By the names the record offers: the entries chosen in the drop-down, and the rows' names
  // of hosts polled for no entry (the hops of a trace); each host once for every recorder that
  // recorded it beside another.
  std::vector<std::pair<std::string, int>> hosts;  // name, lanes
  for (const RecordedHost& h : RecordedHostsAt(record_path_)) hosts.emplace_back(h.host, h.lanes);
  // Without a host of its own, the window shows the first recorded one.
  if (record_host_.empty() && !hosts.empty()) record_host_ = hosts.front().first;
  for (const std::string& own : {live_host_, record_host_})
    if (!own.empty() &&
        std::none_of(hosts.begin(), hosts.end(), [&](const auto& h) { return h.first == own; }))
      hosts.emplace_back(own, 1);
  host_box_->clear();
  for (const auto& [host, lanes] : hosts) {
    for (int lane = 0; lane < lanes; ++lane) {
      // The text is for people (bytes that are not UTF-8 show as replacement characters); the
      // item's data keeps the host's own bytes, which the record is asked for.
      QString text = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
      if (lane > 0) text += QStringLiteral(" [%1]").arg(QString::fromStdString(RecorderName(lane)));
      host_box_->addItem(text, QByteArray(host.data(), static_cast<qsizetype>(host.size())));
      host_box_->setItemData(host_box_->count() - 1, lane, HistoryRangeBar::kLaneRole);
      if (host == record_host_ && lane == record_lane_)
        host_box_->setCurrentIndex(host_box_->count() - 1);
    }
  }
  // After the hosts, every recorded route: its item shows the Route view.
  for (const RecordedRoute& route : RecordedRoutesAt(record_path_)) {
    const std::string name = route.name();
    host_box_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    host_box_->setItemData(host_box_->count() - 1, true, HistoryRangeBar::kRouteRole);
  }
}

void LatencyHistoryWindow::ShowLane(int lane) {
  record_lane_ = lane;
  for (int i = 0; i < host_box_->count(); ++i)
    if (host_box_->itemData(i).toByteArray().toStdString() == record_host_ &&
        host_box_->itemData(i, HistoryRangeBar::kLaneRole).toInt() == record_lane_)
      host_box_->setCurrentIndex(i);
}

void LatencyHistoryWindow::SetRecordHost(const std::string& host, int lane) {
  route_mode_ = false;
  record_host_ = host;
  ShowMode();
  record_lane_ = lane;
  follow_own_lane_ = false;  // the user's choice
  const bool own = !live_host_.empty() && host == live_host_;
  QString subject = own ? subject_ : QString::fromUtf8(host.data(), host.size());
  // A copied or saved image of another recorder's probes says whose they are.
  if (lane > 0) subject += QStringLiteral(" [%1]").arg(QString::fromStdString(RecorderName(lane)));
  ShowSubject(subject);
  SetRange(navigator_.live() && !own ? Range::kDay : navigator_.range());
}

}  // namespace zl

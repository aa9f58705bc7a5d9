#include "watch/ui/watch_session.h"

#include <QMetaObject>
#include <cmath>

#include "platform/ip_address.h"
#include "probe/rating_scale.h"

namespace zl {

// The engine's calls, on its thread, handed to the session's as copies.
class WatchSession::Feed : public RouteObserver {
 public:
  Feed(WatchSession* session, uint64_t generation) : session_(session), generation_(generation) {}

  void OnStatus(WatchStatus status) override {
    Post([status](WatchSession* s) { s->view_->ShowStatus(status); });
  }
  void OnRound(const RouteRound& round) override {
    Post([round](WatchSession* s) { s->view_->AddRound(round); });
  }
  void OnSnapshot(const RouteSnapshot& snapshot) override {
    Post([snapshot](WatchSession* s) { s->OnSnapshot(snapshot); });
  }
  void OnStopped(const RouteSnapshot& last) override {
    Post([last](WatchSession* s) {
      s->OnSnapshot(last);
      s->OnEnded();
    });
  }

 private:
  template <typename F>
  void Post(F call) {
    WatchSession* session = session_;
    const uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        session,
        [session, generation, call = std::move(call)] {
          if (session->generation_ == generation) call(session);
        },
        Qt::QueuedConnection);
  }

  WatchSession* session_;
  uint64_t generation_;
};

std::optional<LinkMinute> ServerMinute(const RouteSnapshot& snapshot, bool full_minute) {
  const bool at_server = snapshot.reached || snapshot.status == WatchStatus::kServerSilent;
  if (!at_server || snapshot.hops.empty() || snapshot.route_length <= 0) return std::nullopt;
  const size_t index =
      std::min(static_cast<size_t>(snapshot.route_length), snapshot.hops.size()) - 1;
  const HopFigures& server = snapshot.hops[index];
  LinkMinute minute;
  minute.sent = static_cast<int>(server.last_minute.sent);
  minute.loss_percent = server.last_minute.loss_percent();
  minute.full_minute = full_minute;
  if (server.rtt_last_minute.answered > 0) {
    minute.median_ms = static_cast<int>(std::lround(server.rtt_last_minute.median_us / 1000.0));
    minute.median_rating = server.rating_last_minute;
  }
  const auto hop_at = [&](int hop) -> std::optional<AlertHop> {
    if (hop <= 0 || static_cast<size_t>(hop) > snapshot.hops.size()) return std::nullopt;
    const HopFigures& figures = snapshot.hops[static_cast<size_t>(hop) - 1];
    AlertHop at{hop, ""};
    if (!figures.addresses.empty())
      at.address = FormatIpAddress(
          figures.addresses[std::min(figures.current, figures.addresses.size() - 1)].address);
    return at;
  };
  minute.loss_begins = hop_at(snapshot.loss_begins_hop);
  minute.delay_begins = hop_at(snapshot.delay_begins_hop);
  return minute;
}

QString TrayTooltip(const QString& host, const RouteSnapshot& snapshot) {
  QString text = QStringLiteral("Zephlink: watching %1").arg(host);
  const std::optional<LinkMinute> minute = ServerMinute(snapshot, true);
  if (!minute || minute->sent == 0)
    return text + QLatin1Char('\n') + QString::fromStdString(WatchStatusText(snapshot.status));
  const RttFigures& rtt =
      snapshot.hops[std::min(static_cast<size_t>(snapshot.route_length), snapshot.hops.size()) - 1]
          .rtt_last_minute;
  text += QStringLiteral("\nLast minute: ");
  if (minute->median_ms)
    text += QStringLiteral("median %1 ms, jitter %2 ms, ")
                .arg(MillisecondsText(rtt.median_us, true), MillisecondsText(rtt.jitter_us, true));
  text += QStringLiteral("loss %1 %").arg(std::lround(minute->loss_percent));
  return text;
}

WatchSession::WatchSession(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      tray_(std::move(parts_.tray)),
      notifier_(std::move(parts_.notifier)),
      view_(std::make_unique<RouteViewWindow>()) {
  view_->on_stop = [this] { Stop(); };
  if (parts_.open_route_history) {
    view_->SetRouteHistory([this] { parts_.open_route_history(host_.toStdString(), view_.get()); });
  }
  if (tray_) {
    tray_->SetHandlers({[this] {
                          if (on_open) on_open();
                        },
                        [this] { Stop(); },
                        [this] {
                          if (on_quit) on_quit();
                        }});
  }
}

WatchSession::~WatchSession() {
  ++generation_;
  run_.reset();
}

bool WatchSession::Start(const WatchOptions& options, const WatchSettings& settings) {
  Stop();
  ApplySettings(settings);
  alerts_.Reset();
  host_ = QString::fromStdString(options.host);
  view_->Begin(host_);
  ++generation_;
  feed_ = std::make_unique<Feed>(this, generation_);
  started_ = parts_.clock();
  WatchRunRequest request;
  request.options = options;
  request.observer = feed_.get();
  request.show = [this, generation = generation_] {
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
          if (generation_ != generation) return;
          if (on_open) on_open();
          ShowView();
        },
        Qt::QueuedConnection);
  };
  std::string refusal = "The route watch cannot start.";
  refusal_.clear();
  run_ = parts_.start_run ? parts_.start_run(request, &refusal) : nullptr;
  if (!run_) {
    feed_.reset();
    refusal_ = QString::fromStdString(refusal);
    view_->ShowStatus(WatchStatus::kStopped);
    view_->Ended();
    return false;
  }
  if (tray_) tray_->SetState(kRatingNoAnswer, QStringLiteral("Zephlink: watching %1").arg(host_));
  ShowView();
  return true;
}

void WatchSession::Stop() {
  if (!run_) return;
  ++generation_;  // what the stopped watch has posted and not yet been served is dropped
  run_.reset();
  feed_.reset();
  OnEnded();
}

void WatchSession::OnEnded() {
  if (run_ && feed_) {
    // Ended by itself: its thread has made its last call; let it go.
    ++generation_;
    run_.reset();
    feed_.reset();
  }
  view_->ShowStatus(WatchStatus::kStopped);
  view_->Ended();
  if (tray_) tray_->Hide();
  if (on_ended) on_ended();
}

void WatchSession::ApplySettings(const WatchSettings& settings) {
  settings_ = ClampWatchSettings(settings);
  alerts_.SetThresholds({settings_.alert_loss_percent, settings_.alert_rating});
}

void WatchSession::ShowView() {
  view_->show();
  view_->raise();
  view_->activateWindow();
}

bool WatchSession::TrayAvailable() const { return tray_ && tray_->Available(); }

void WatchSession::ShowTray(bool shown) {
  if (!tray_) return;
  if (shown)
    tray_->Show();
  else
    tray_->Hide();
}

void WatchSession::OnSnapshot(const RouteSnapshot& snapshot) {
  view_->ShowSnapshot(snapshot);
  const std::optional<LinkMinute> at_server = ServerMinute(snapshot, true);
  if (tray_) {
    const int rating =
        at_server && at_server->median_rating ? *at_server->median_rating : kRatingNoAnswer;
    tray_->SetState(rating, TrayTooltip(host_, snapshot));
  }
  if (!settings_.notifications || !notifier_) return;
  const auto now = parts_.clock();
  const std::optional<LinkMinute> minute =
      ServerMinute(snapshot, now - started_ >= std::chrono::minutes(1));
  if (!minute) return;
  for (const Alert& alert : alerts_.Update(*minute, now)) {
    const AlertText text = AlertTextFor(alert, host_.toStdString());
    notifier_->Notify(QString::fromStdString(text.summary), QString::fromStdString(text.body));
  }
}

}  // namespace zl

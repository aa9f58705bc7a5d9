/*
 * Runs one route watch for the window. Start makes a feed and a run; the feed turns the engine
 * thread's calls into queued calls on the session's thread, where they fill the view, colour the
 * tray and drive the alerts. A queued call carries the generation it was posted under, and
 * generation_ is raised whenever a run is let go, so that late calls of an earlier watch fall
 * away. The host and the start and end times outlast the run, which lets a report or the route
 * history be asked for after the watch has ended.
 */
#include "watch/ui/watch_session.h"

#include <QMetaObject>
#include <cmath>

#include "history/view/open_history_window.h"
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
  // Figures and end travel in one call: the first raise of generation_, in OnEnded, would drop a
  // separate snapshot still queued behind it.
  void OnStopped(const RouteSnapshot& last) override {
    Post([last](WatchSession* s) {
      s->OnSnapshot(last);
      s->OnEnded();
    });
  }

 private:
  // The lambda takes copies of both members and never the feed itself, as the feed may be gone by
  // the time the queue is served. Qt drops the call if the session is destroyed first.
  template <typename F>
  void Post(F call) {
    WatchSession* session = session_;
    const uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        session,
        [session, generation, call = std::move(call)] {
          // Compared on the session's thread, where generation_ is also changed, so no lock is
          // needed. A call posted under 3 and served after Stop has made it 4 does nothing.
          if (session->generation_ == generation) call(session);
        },
        Qt::QueuedConnection);
  }

  WatchSession* session_;
  uint64_t generation_;
};

std::optional<LinkMinute> ServerMinute(const RouteSnapshot& snapshot, bool full_minute) {
  // A server that has fallen silent still counts, or its loss would never reach the alerts.
  const bool at_server = snapshot.reached || snapshot.status == WatchStatus::kServerSilent;
  if (!at_server || snapshot.hops.empty() || snapshot.route_length <= 0) return std::nullopt;
  // The route may be longer than the hops listed: length 12 with 10 hops takes index 9. The test
  // above keeps a length of 0 or less from wrapping in the cast.
  const size_t index =
      std::min(static_cast<size_t>(snapshot.route_length), snapshot.hops.size()) - 1;
  const HopFigures& server = snapshot.hops[index];
  LinkMinute minute;
  minute.sent = static_cast<int>(server.last_minute.sent);
  minute.loss_percent = server.last_minute.loss_percent();
  minute.full_minute = full_minute;
  // Without an answer the median and its rating stay unset, which the tooltip and the tray colour
  // test for. 12600 us becomes 13 ms here.
  if (server.rtt_last_minute.answered > 0) {
    minute.median_ms = static_cast<int>(std::lround(server.rtt_last_minute.median_us / 1000.0));
    minute.median_rating = server.rating_last_minute;
  }
  // Hops count from 1, so hop 3 is hops[2]; 0, or a number past the list, gives none. A hop
  // without addresses keeps its number with an empty address.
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
  // The same hop as ServerMinute chose. The index holds because a minute came back: there are hops
  // and the length is above 0. It is read again for the microseconds, which the minute has only as
  // whole milliseconds.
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

// The tray and the notifier are moved out of parts_, not out of the argument, so parts_ has to
// stay declared before them.
WatchSession::WatchSession(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      tray_(std::move(parts_.tray)),
      notifier_(std::move(parts_.notifier)),
      view_(std::make_unique<RouteViewWindow>()) {
  if (!parts_.ask_span) parts_.ask_span = DialogReportSpan();
  // Filled in before anything can start, since Start and OnEnded take their UTC times from its
  // now_ms.
  parts_.report_desktop = CompletedReportSave(std::move(parts_.report_desktop));
  saver_ = new ReportSaver(view_.get(), parts_.report_desktop);
  view_->on_stop = [this] { Stop(); };
  view_->on_save_report = [this] { SaveReport(); };
  // The view's "Route History..." where the charts can be had, as the tray's.
  if (parts_.history_factory) view_->SetRouteHistory([this] { OpenRouteHistory(); });
  if (tray_) {
    // Handlers are given by position: open, route history, save report, stop, quit. on_open and
    // on_quit are looked up at the click, so the main window may set them later.
    tray_->SetHandlers({[this] {
                          if (on_open) on_open();
                        },
                        [this] { OpenRouteHistory(); }, [this] { SaveReport(); },
                        [this] { Stop(); },
                        [this] {
                          if (on_quit) on_quit();
                        }});
  }
}

WatchSession::~WatchSession() {
  // Calls still queued are made void first; then the engine's thread ends while the feed and the
  // view it reaches are alive. OnEnded is not run, so on_ended stays quiet here.
  ++generation_;
  run_.reset();
}

bool WatchSession::Start(const WatchOptions& options, const WatchSettings& settings) {
  // The old run must be gone before the factory is called: it holds the one-watch lock, and the
  // new watch would be refused by it. If one ran, on_ended is called within this.
  Stop();
  ApplySettings(settings);
  alerts_.Reset();
  host_ = QString::fromStdString(options.host);
  view_->Begin(host_);
  // Raised before the feed is made, as the feed and the show request keep the number they are
  // given.
  ++generation_;
  feed_ = std::make_unique<Feed>(this, generation_);
  started_ = parts_.clock();
  began_ms_ = parts_.report_desktop.now_ms();
  ended_ms_ = 0;
  WatchRunRequest request;
  request.options = options;
  request.observer = feed_.get();
  // Called from any thread, so it only posts; a request that reached an earlier watch is dropped
  // by its number.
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
  // Stands when there is no factory, or when the factory gives no reason of its own.
  std::string refusal = "The route watch cannot start.";
  refusal_.clear();
  run_ = parts_.start_run ? parts_.start_run(request, &refusal) : nullptr;
  // A refused watch does not go through OnEnded: the caller learns of it from the false, not from
  // on_ended.
  if (!run_) {
    feed_.reset();
    refusal_ = QString::fromStdString(refusal);
    view_->ShowStatus(WatchStatus::kStopped);
    view_->Ended();
    return false;
  }
  // Only the look of the icon until the first snapshot; whether it is shown is ShowTray's matter.
  if (tray_) tray_->SetState(kRatingNoAnswer, QStringLiteral("Zephlink: watching %1").arg(host_));
  ShowView();
  return true;
}

void WatchSession::Stop() {
  if (!run_) return;
  ++generation_;  // what the stopped watch has posted and not yet been served is dropped
  // The run goes before the feed: its destructor returns once the engine's last call is made, and
  // until then the engine may still call the feed.
  run_.reset();
  feed_.reset();
  OnEnded();
}

void WatchSession::OnEnded() {
  // Stop comes here with both already gone; only the feed's last call finds them still there.
  if (run_ && feed_) {
    // Ended by itself: its thread has made its last call; let it go.
    ++generation_;
    run_.reset();
    feed_.reset();
  }
  view_->ShowStatus(WatchStatus::kStopped);
  view_->Ended();
  ended_ms_ = parts_.report_desktop.now_ms();
  if (tray_) tray_->Hide();
  // Last, so that a handler finds Running() false, the end time set and the tray hidden.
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

void WatchSession::SaveReport() {
  if (host_.isEmpty() || saver_->Busy()) return;
  // The question serves events while it is open: the watch may end meanwhile, and its end then
  // bounds the span.
  const QString host = host_;
  const std::optional<ReportSpanChoice> choice = parts_.ask_span(view_.get(), host);
  // Another host may have been started while the question was open; its times would not fit this
  // report.
  if (!choice || host != host_) return;
  const int64_t to = ended_ms_ ? ended_ms_ : parts_.report_desktop.now_ms();
  const ReportSpanMs span = ReportSpanOf(*choice, began_ms_, to);
  ReportSaveJob job;
  if (parts_.record) job.record = parts_.record();
  job.request = {host.toStdString(), TimeSpan{span.from_ms, span.to_ms}, ReportVersion()};
  saver_->Save(std::move(job));
}

HistoryWindow* WatchSession::OpenRouteHistory() {
  if (host_.isEmpty()) return nullptr;
  // The one already open for this host comes up again rather than a second.
  if (route_history_ && route_history_->isVisible() && route_history_host_ == host_) {
    route_history_->raise();
    route_history_->activateWindow();
    return route_history_;
  }
  const QString host = host_;
  const ReportRecord record = parts_.record ? parts_.record() : ReportRecord{};
  // A chart that cannot be had warns in a box that serves events: only what is read after it
  // is used after it.
  HistoryWindow* opened =
      OpenRouteHistoryWindow(parts_.history_factory, record.file, host.toStdString(), view_.get());
  // A failed opening leaves the window remembered before as it was.
  if (opened != nullptr) {
    route_history_ = opened;
    route_history_host_ = host;
  }
  return opened;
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
  // With notifications off the alert policy is not fed either, so it knows nothing of those
  // minutes when they come on again.
  if (!settings_.notifications || !notifier_) return;
  const auto now = parts_.clock();
  // Tells the policy whether the figures cover a whole minute: 40 s after the start they do not,
  // from 60 s on they do. The tray above does not wait for that.
  const std::optional<LinkMinute> minute =
      ServerMinute(snapshot, now - started_ >= std::chrono::minutes(1));
  if (!minute) return;
  for (const Alert& alert : alerts_.Update(*minute, now)) {
    const AlertText text = AlertTextFor(alert, host_.toStdString());
    notifier_->Notify(QString::fromStdString(text.summary), QString::fromStdString(text.body));
  }
}

}  // namespace zl

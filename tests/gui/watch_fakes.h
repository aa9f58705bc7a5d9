// Stand-ins for the route watch's engine, tray and notifier in the window tests: a watch that
// the test drives through its observer, a tray that the test says is there or not, and a
// notifier that keeps what it was told.
#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ip_address.h"
#include "watch/ui/watch_session.h"

namespace zl::test {

struct FakeWatchEngine {
  RouteObserver* observer = nullptr;
  WatchOptions options;
  int started = 0;
  int stopped = 0;
  bool refuse = false;

  std::function<void()> show;

  WatchRunFactory Factory() {
    return
        [this](const WatchRunRequest& request, std::string* refusal) -> std::unique_ptr<WatchRun> {
          if (refuse) {
            *refusal = "Another watch runs.";
            return nullptr;
          }
          const WatchOptions& o = request.options;
          RouteObserver* obs = request.observer;
          show = request.show;
          struct Run : WatchRun {
            FakeWatchEngine* engine;
            explicit Run(FakeWatchEngine* e) : engine(e) {}
            ~Run() override {
              ++engine->stopped;
              engine->observer = nullptr;
            }
          };
          observer = obs;
          options = o;
          ++started;
          return std::make_unique<Run>(this);
        };
  }
};

class FakeTray : public WatchTray {
 public:
  bool available = true;
  bool visible = false;
  int rating = -1;
  QString tooltip;
  Handlers handlers;

  bool Available() const override { return available; }
  void SetHandlers(Handlers h) override { handlers = std::move(h); }
  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  bool Visible() const override { return visible; }
  void SetState(int r, const QString& t) override {
    rating = r;
    tooltip = t;
  }
};

class FakeNotifier : public DesktopNotifier {
 public:
  std::vector<std::pair<QString, QString>> told;
  void Notify(const QString& summary, const QString& body) override {
    told.emplace_back(summary, body);
  }
};

inline IpAddress Address(const char* text) { return ParseIpAddress(text).address; }

// A route of `hops` hops that reached the server, each answering in hop * 10 ms, the server's
// last minute losing `server_loss` of 100 probes with a median of `server_median_ms`.
inline RouteSnapshot Route(int hops, uint32_t server_loss = 0, uint32_t server_median_ms = 30) {
  RouteSnapshot s;
  s.status = WatchStatus::kRunning;
  s.host = "eu1.morvane.example";
  s.route_length = hops;
  s.reached = true;
  for (int h = 1; h <= hops; ++h) {
    HopFigures f;
    f.hop = h;
    f.status = h == hops ? HopStatus::kServer : HopStatus::kAnswering;
    HopAddress a;
    a.address = Address(h == hops ? "203.0.113.9" : ("198.51.100." + std::to_string(h)).c_str());
    a.name = h == hops ? "eu1.morvane.example" : "router" + std::to_string(h) + ".example";
    const uint32_t rtt_us = h == hops ? server_median_ms * 1000 : static_cast<uint32_t>(h) * 10000;
    a.rtt = {100, rtt_us, rtt_us, rtt_us - 500, rtt_us + 2500, 1200};
    f.addresses.push_back(a);
    f.since_start = {100, h == hops ? server_loss : 0};
    f.last_minute = f.since_start;
    f.rtt = a.rtt;
    f.rtt_last_minute = a.rtt;
    f.rating_last_minute = RateResponse(rtt_us / 1000);
    s.hops.push_back(f);
  }
  return s;
}

}  // namespace zl::test

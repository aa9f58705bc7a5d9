// The route watch's live view fed ten minutes of a made route, on the screen there is, until it
// is closed: for looking at its rows and charts under Xvfb at 1x and 2x.
//   zl_route_watch_view [HOPS [WIDTH HEIGHT]]   (QT_SCALE_FACTOR=2 for 2x)
#include <QApplication>
#include <QDateTime>

#include "gui/watch_fakes.h"
#include "probe/rating_scale.h"
#include "watch/ui/route_view_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int hops = argc > 1 ? std::clamp(QString(argv[1]).toInt(), 1, 60) : 6;
  zl::RouteViewWindow view;
  view.Begin(QStringLiteral("eu1.morvane.example"));
  // Ten minutes at a round a second: the round trips grow along the route, a wobble on each,
  // an evening's delay from hop 4 on and some loss there.
  const int64_t start = QDateTime::currentMSecsSinceEpoch() - zl::HopHistory::kSpanMs;
  for (uint32_t n = 0; n < 600; ++n) {
    zl::RouteRound round;
    round.number = n + 1;
    round.sent_ms = start + int64_t{n} * 1000;
    for (int hop = 1; hop <= hops; ++hop) {
      zl::HopProbe probe;
      probe.hop = hop;
      probe.sent_ms = round.sent_ms;
      const bool lost = hop >= 4 && (n * 7 + static_cast<uint32_t>(hop)) % 37 == 0;
      const uint32_t wobble = (n * 7919 + static_cast<uint32_t>(hop) * 104729) % 4000;
      const uint32_t evening = n > 380 && n < 450 && hop >= 4 ? 25'000 : 0;
      if (!lost) probe.rtt_us = static_cast<uint32_t>(hop) * 3000 + wobble + evening;
      round.probes.push_back(probe);
    }
    view.AddRound(round);
  }
  zl::RouteSnapshot snapshot = zl::test::Route(hops, 3, static_cast<uint32_t>(hops) * 3);
  for (size_t i = 0; i < snapshot.hops.size(); ++i) {
    zl::HopFigures& hop = snapshot.hops[i];
    hop.addresses[0].name = "hop" + std::to_string(i + 1) + ".example.net";
    hop.rating_last_minute = zl::RateResponse(static_cast<uint32_t>(i + 1) * 3);
  }
  snapshot.rounds = 600;
  view.ShowSnapshot(snapshot);
  view.SetRouteHistory([] {});  // the button shown, as the window's watch has it
  if (argc > 3) view.resize(QString(argv[2]).toInt(), QString(argv[3]).toInt());
  view.move(0, 0);
  view.show();
  return app.exec();
}

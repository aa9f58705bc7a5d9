// The route watch over a scripted route on a virtual clock: rounds, the route's length, silent
// and rate-limiting hops, load balancing, route changes, a server that stops answering, the
// network away and back, a clock jump, and what goes to the record.
#include "watch/route_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/status_code.h"
#include "support/fakes.h"
#include "support/scripted_route.h"
#include "support/wait.h"

namespace zl::test {
namespace {

class CollectingObserver : public RouteObserver {
 public:
  void OnStatus(WatchStatus status) override {
    statuses.push_back(status);
    rounds_before_status.push_back(rounds.size());
  }
  void OnRound(const RouteRound& round) override { rounds.push_back(round); }
  void OnSnapshot(const RouteSnapshot& snapshot) override { snapshots.push_back(snapshot); }
  void OnRouteChange(const WatchRouteChange& change) override { changes.push_back(change); }
  void OnStopped(const RouteSnapshot& snapshot) override {
    last = snapshot;
    ++stopped;
  }
  // Only the watch's thread writes these; the test reads them after it has ended.
  std::vector<WatchStatus> statuses;
  // How many rounds had been handed over when each status came (a round's status comes before
  // the round).
  std::vector<size_t> rounds_before_status;
  std::vector<RouteRound> rounds;
  std::vector<RouteSnapshot> snapshots;
  std::vector<WatchRouteChange> changes;
  RouteSnapshot last;
  int stopped = 0;
};

class CollectingSink : public SampleSink {
 public:
  void AddSample(RecordSample sample) override { samples.push_back(std::move(sample)); }
  // The watch keeps spans of its own kind, never polling's marks.
  void PollingStarted(int64_t) override { ++polling_marks; }
  void PollingStopped(int64_t) override { ++polling_marks; }
  void SpanStarted(int64_t time_ms, SpanSource source) override {
    marks.push_back({true, time_ms, std::move(source)});
  }
  void SpanStopped(int64_t time_ms, SpanSource source) override {
    marks.push_back({false, time_ms, std::move(source)});
  }
  void AddRouteChange(RouteChange change) override { changes.push_back(std::move(change)); }
  void AddLinkTest(LinkTestEntry) override {}
  struct Mark {
    bool started;
    int64_t time_ms;
    SpanSource source;
  };
  std::vector<RecordSample> samples;
  std::vector<Mark> marks;
  std::vector<RouteChange> changes;
  int polling_marks = 0;
};

struct WatchRun {
  CollectingObserver observer;
  CollectingSink record;
  std::map<int, int> sent;
  int most_in_flight = 0;
  int idle_calls = 0;
};

// Rounds are sent at steady 0, 1000, 2000, ...: the round a send time belongs to, from 1.
int RoundAt(int64_t sent_ms, int64_t interval_ms = 1000) {
  return static_cast<int>(sent_ms / interval_ms) + 1;
}

WatchOptions Options(int seconds, int max_hops = 10) {
  WatchOptions options;
  options.host = "game.morvane.example";
  options.interval_ms = 1000;
  options.max_hops = max_hops;
  options.timeout_ms = 1500;
  options.reverse_lookups = false;
  options.duration_ms = static_cast<uint64_t>(seconds) * 1000;
  return options;
}

void Watch(WatchRun& run, WatchOptions options, ScriptedRoute::Script script,
           std::function<void(VirtualClock&, int64_t)> on_time = nullptr, bool resolvable = true) {
  VirtualClock clock;
  ScriptedRoute route(clock, std::move(script));
  if (on_time) route.on_time = [&](int64_t now) { on_time(clock, now); };
  FakeResolver resolver;
  if (resolvable)
    resolver.AddHost("game.morvane.example", "game.morvane.example", {"203.0.113.10"});
  RouteWatch watch(options, {&route, &resolver, &run.record, &run.observer, &clock, {}});
  watch.Start();
  watch.Wait();
  run.sent = route.Sent();
  run.most_in_flight = route.MostInFlight();
  run.idle_calls = route.IdleCalls();
}

const HopFigures& Hop(const RouteSnapshot& snapshot, int hop) {
  return snapshot.hops.at(static_cast<size_t>(hop - 1));
}

TEST(RouteWatchTest, PlainRouteIsFoundAndEveryHopProbedEachRound) {
  WatchRun run;
  Watch(run, Options(10, 30), [](int ttl, int64_t) { return PlainRoute(ttl, 5); });
  const RouteSnapshot& last = run.observer.last;
  EXPECT_EQ(last.status, WatchStatus::kStopped);
  EXPECT_TRUE(last.reached);
  EXPECT_EQ(last.route_length, 5);
  ASSERT_EQ(last.hops.size(), 5u);
  ASSERT_EQ(run.observer.rounds.size(), 10u);
  // The first round looks as far as MaxHops; once the server has answered, rounds stop there.
  EXPECT_EQ(run.observer.rounds[0].probes.size(), 30u);
  for (size_t i = 1; i < run.observer.rounds.size(); ++i) {
    EXPECT_EQ(run.observer.rounds[i].probes.size(), 5u);
    EXPECT_EQ(run.observer.rounds[i].number, i + 1);
    // On the beat, one second apart, whatever the answers took.
    EXPECT_EQ(run.observer.rounds[i].sent_ms - run.observer.rounds[i - 1].sent_ms, 1000);
  }
  for (int h = 1; h <= 5; ++h) {
    const HopFigures& hop = Hop(last, h);
    EXPECT_EQ(hop.since_start.sent, 10u) << h;
    EXPECT_EQ(hop.since_start.lost, 0u) << h;
    // Since the start from buckets within 1/64 of the value; the last minute's exact.
    EXPECT_NEAR(hop.rtt.median_us, h * 1000, h * 1000 / 64) << h;
    EXPECT_EQ(hop.rtt_last_minute.median_us, static_cast<uint32_t>(h) * 1000) << h;
    EXPECT_EQ(hop.rtt.jitter_us, 0u);
    ASSERT_EQ(hop.addresses.size(), 1u);
    EXPECT_EQ(hop.addresses[0].address, h == 5 ? ServerAddress() : RouterAt(h));
    EXPECT_EQ(hop.status, h == 5 ? HopStatus::kServer : HopStatus::kAnswering);
    EXPECT_EQ(hop.rating_last_minute, 0);
  }
  EXPECT_EQ(last.loss_begins_hop, 0);
  EXPECT_EQ(last.delay_begins_hop, 0);
  EXPECT_EQ(run.observer.stopped, 1);
  EXPECT_TRUE(run.observer.changes.empty());
  // Between rounds, with every answer in, the watch waits for the next beat instead of asking
  // the handle over and over (which returns at once then: a spin of a whole core).
  EXPECT_EQ(run.idle_calls, 0);
}

TEST(RouteWatchTest, EveryProbeGoesToTheRecordWithinOneSpan) {
  WatchRun run;
  Watch(run, Options(3), [](int ttl, int64_t sent) {
    ScriptedAnswer answer = PlainRoute(ttl, 3);
    if (ttl == 2 && RoundAt(sent) == 2) answer.from.reset();
    return answer;
  });
  // Round 1 probes all ten hop limits (the hops past the server answer as the server), then 3;
  // the record has the route up to the server only.
  ASSERT_EQ(run.record.samples.size(), 3u + 3u + 3u);
  ASSERT_EQ(run.record.marks.size(), 2u);
  EXPECT_TRUE(run.record.marks[0].started);
  EXPECT_FALSE(run.record.marks[1].started);
  EXPECT_EQ(run.record.polling_marks, 0);
  EXPECT_EQ(run.record.marks[0].source.kind, SeriesKind::kWatch);
  EXPECT_EQ(run.record.marks[0].source.target, "game.morvane.example");
  EXPECT_EQ(run.record.marks[1].source, run.record.marks[0].source);
  for (const RecordSample& s : run.record.samples) {
    EXPECT_EQ(s.kind, SeriesKind::kWatch);
    EXPECT_EQ(s.target, "game.morvane.example");
    EXPECT_GE(s.time_ms, run.record.marks[0].time_ms);
    EXPECT_LE(s.time_ms, run.record.marks[1].time_ms);
  }
  auto lost = std::find_if(run.record.samples.begin(), run.record.samples.end(),
                           [](const RecordSample& s) { return !s.rtt_us; });
  ASSERT_NE(lost, run.record.samples.end());
  EXPECT_EQ(lost->hop, 2);
  EXPECT_EQ(lost->status, kIpReqTimedOut);
  // A lost probe belongs to the hop's series: the address that answers there.
  EXPECT_EQ(lost->address, "198.51.100.2");
  EXPECT_EQ(std::count_if(run.record.samples.begin(), run.record.samples.end(),
                          [](const RecordSample& s) { return !s.rtt_us; }),
            1);
}

// What the record holds of a route: its hops up to the server and no further, whatever the
// rounds probed past it (every hop limit to MaxHops while the server's hop is not known), with
// the server's own loss kept at its hop.
TEST(RouteWatchTest, RecordHoldsTheRouteUpToTheServerOnly) {
  struct Case {
    const char* name;
    int seconds;
    ScriptedRoute::Script script;
    std::map<int, int> samples;  // hop -> samples recorded
    std::map<int, int> lost;     // hop -> lost samples recorded
    int server_hop_last;         // the hop the last server sample was recorded at (0: none)
  };
  const Case cases[] = {
      {"plain route", 3, [](int ttl, int64_t) { return PlainRoute(ttl, 3); },
       {{1, 3}, {2, 3}, {3, 3}}, {}, 3},
      // Round 1 does not learn the server's hop from itself (it answers first at 4), but round 2
      // finds it at 3 before round 1's lost probe times out.
      {"server's first answer lost", 3,
       [](int ttl, int64_t sent) {
         ScriptedAnswer answer = PlainRoute(ttl, 3);
         if (ttl == 3 && RoundAt(sent) == 1) answer.from.reset();
         return answer;
       },
       {{1, 3}, {2, 3}, {3, 3}}, {{3, 1}}, 3},
      {"server silent", 5,
       [](int ttl, int64_t sent) {
         ScriptedAnswer answer = PlainRoute(ttl, 4);
         if (ttl >= 4 && RoundAt(sent) >= 3) answer.from.reset();
         return answer;
       },
       {{1, 5}, {2, 5}, {3, 5}, {4, 5}}, {{4, 3}}, 4},
      // Never reached: the answering hops and the first silent one, as the live view shows.
      {"server never reached", 3,
       [](int ttl, int64_t) {
         ScriptedAnswer answer = PlainRoute(ttl, 20);
         if (ttl > 3) answer.from.reset();
         return answer;
       },
       {{1, 3}, {2, 3}, {3, 3}, {4, 3}}, {{4, 3}}, 0},
      {"route shortens", 6,
       [](int ttl, int64_t sent) { return PlainRoute(ttl, RoundAt(sent) <= 3 ? 4 : 3); },
       {{1, 6}, {2, 6}, {3, 6}, {4, 3}}, {}, 3},
      // Round 4 probes up to 3, where a router answers now; round 5 looks to MaxHops again.
      {"route grows", 6,
       [](int ttl, int64_t sent) { return PlainRoute(ttl, RoundAt(sent) <= 3 ? 3 : 5); },
       {{1, 6}, {2, 6}, {3, 6}, {4, 2}, {5, 2}}, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchRun run;
    Watch(run, Options(c.seconds), c.script);
    std::map<int, int> samples, lost;
    int server_hop_last = 0;
    for (const RecordSample& s : run.record.samples) {
      ++samples[s.hop];
      if (!s.rtt_us) ++lost[s.hop];
      if (s.rtt_us && s.address == "203.0.113.10") server_hop_last = s.hop;
    }
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(server_hop_last, c.server_hop_last);
  }
}

// One hop's loss: where it carries on it is where loss begins; where it does not, the router
// rate-limits its answers; a hop that never answers is silent.
TEST(RouteWatchTest, LossOfOneHopIsToldApartFromLossOfTheRoute) {
  struct Case {
    const char* what;
    std::function<bool(int ttl, int round)> lost;
    int loss_begins;
    std::map<int, HopStatus> statuses;
  };
  const std::vector<Case> cases = {
      {"hop 2 answers every other probe, the rest all",
       [](int ttl, int r) { return ttl == 2 && r % 2 == 0; },
       0,
       {{2, HopStatus::kRateLimiting}, {3, HopStatus::kAnswering}}},
      {"hop 3 never answers",
       [](int ttl, int) { return ttl == 3; },
       0,
       {{3, HopStatus::kSilent}, {4, HopStatus::kAnswering}}},
      {"from hop 3 on every other probe lost",
       [](int ttl, int r) { return ttl >= 3 && r % 2 == 0; },
       3,
       {{3, HopStatus::kAnswering}, {5, HopStatus::kServer}}},
      {"only the server loses",
       [](int ttl, int r) { return ttl >= 5 && r % 3 == 0; },
       5,
       {{4, HopStatus::kAnswering}, {5, HopStatus::kServer}}},
      {"hop 2 rate-limits and loss begins at 4",
       [](int ttl, int r) { return (ttl == 2 && r % 2 == 1) || (ttl >= 4 && r % 2 == 0); },
       4,
       {{2, HopStatus::kRateLimiting}, {4, HopStatus::kAnswering}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchRun run;
    Watch(run, Options(20), [&](int ttl, int64_t sent) {
      ScriptedAnswer answer = PlainRoute(ttl, 5);
      if (c.lost(ttl, RoundAt(sent))) answer.from.reset();
      return answer;
    });
    const RouteSnapshot& last = run.observer.last;
    EXPECT_EQ(last.route_length, 5);
    EXPECT_EQ(last.loss_begins_hop, c.loss_begins);
    for (const auto& [hop, status] : c.statuses) {
      EXPECT_EQ(Hop(last, hop).status, status)
          << "hop " << hop << ": " << HopStatusText(Hop(last, hop).status);
    }
  }
}

TEST(RouteWatchTest, DelayOfTheServerAloneBeginsAtTheServer) {
  WatchRun run;
  Watch(run, Options(20), [](int ttl, int64_t sent) {
    ScriptedAnswer answer = PlainRoute(ttl, 5);
    if (ttl >= 5 && RoundAt(sent) > 4) answer.rtt_us += 80000;
    // A router slow to answer for itself, its forwarding as fast as ever.
    if (ttl == 2) answer.rtt_us += 40000;
    return answer;
  });
  EXPECT_EQ(run.observer.last.delay_begins_hop, 5);
  EXPECT_EQ(run.observer.last.loss_begins_hop, 0);
}

TEST(RouteWatchTest, LoadBalancedHopKeepsEachAddressApartAndIsNoRouteChange) {
  WatchRun run;
  const IpAddress other = Ip("198.51.100.102");
  Watch(run, Options(12), [&](int ttl, int64_t sent) {
    ScriptedAnswer answer = PlainRoute(ttl, 4);
    if (ttl == 2 && RoundAt(sent) % 2 == 0) {
      answer.from = other;
      answer.rtt_us = 7000;
    }
    return answer;
  });
  const HopFigures& hop = Hop(run.observer.last, 2);
  ASSERT_EQ(hop.addresses.size(), 2u);
  EXPECT_EQ(hop.addresses[0].address, RouterAt(2));
  EXPECT_EQ(hop.addresses[1].address, other);
  EXPECT_EQ(hop.addresses[0].rtt.answered, 6u);
  EXPECT_EQ(hop.addresses[1].rtt.answered, 6u);
  EXPECT_EQ(hop.addresses[0].rtt.best_us, 2000u);
  EXPECT_EQ(hop.addresses[1].rtt.best_us, 7000u);
  // Each address's own jitter is flat; the hop's, across the two, is not.
  EXPECT_EQ(hop.addresses[0].rtt.jitter_us, 0u);
  EXPECT_EQ(hop.addresses[1].rtt.jitter_us, 0u);
  EXPECT_EQ(hop.rtt.jitter_us, 5000u);
  EXPECT_TRUE(run.observer.changes.empty());
}

TEST(RouteWatchTest, RouteChangeIsToldOnceWithItsTimeHopAndAddresses) {
  WatchRun run;
  const IpAddress moved = Ip("198.51.100.203");
  Watch(run, Options(12), [&](int ttl, int64_t sent) {
    ScriptedAnswer answer = PlainRoute(ttl, 5);
    if (ttl == 3 && RoundAt(sent) >= 6) answer.from = moved;
    return answer;
  });
  ASSERT_EQ(run.observer.changes.size(), 1u);
  const WatchRouteChange& change = run.observer.changes[0];
  EXPECT_EQ(change.hop, 3);
  EXPECT_EQ(change.old_address, RouterAt(3));
  EXPECT_EQ(change.new_address, moved);
  EXPECT_EQ(change.time_ms, run.observer.rounds[5].sent_ms);  // round 6's
  // The record's event says the same.
  ASSERT_EQ(run.record.changes.size(), 1u);
  EXPECT_EQ(run.record.changes[0], (RouteChange{change.time_ms, "", "game.morvane.example", 3,
                                                "198.51.100.3", "198.51.100.203"}));
  EXPECT_EQ(Hop(run.observer.last, 3).addresses[Hop(run.observer.last, 3).current].address, moved);
}

TEST(RouteWatchTest, ServerThatStopsAnsweringIsSilentWhileTheHopsGoOn) {
  WatchRun run;
  Watch(run, Options(20), [](int ttl, int64_t sent) {
    ScriptedAnswer answer = PlainRoute(ttl, 4);
    if (ttl >= 4 && RoundAt(sent) >= 6) answer.from.reset();
    return answer;
  });
  const auto& statuses = run.observer.statuses;
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), WatchStatus::kServerSilent),
            statuses.end());
  // The snapshot after round 15 (the tenth silent one, ten seconds) says so; until then it was
  // running.
  ASSERT_GE(run.observer.snapshots.size(), 16u);
  EXPECT_EQ(run.observer.snapshots[13].status, WatchStatus::kRunning);
  EXPECT_EQ(run.observer.snapshots[14].status, WatchStatus::kServerSilent);
  const RouteSnapshot& last = run.observer.last;
  EXPECT_EQ(last.route_length, 4);
  EXPECT_EQ(Hop(last, 3).since_start.lost, 0u);
  EXPECT_EQ(Hop(last, 3).since_start.sent, 20u);
  EXPECT_EQ(Hop(last, 4).since_start.lost, 15u);
  EXPECT_EQ(run.sent.count(5), 1u);  // only the first round looked past the server
}

// A server that loses answers, even many and several in a row, is a lossy server, not one that
// has stopped: silence is a stretch of rounds (ten at least, and ten seconds) with no answer.
TEST(RouteWatchTest, ServerIsSilentOnlyAfterAStretchWithNoAnswer) {
  struct Case {
    const char* what;
    int64_t interval_ms;
    int seconds;
    // Whether the server's (hop 4's) answer of round r is lost.
    std::function<bool(int round)> lost;
    int silent_from_round;  // the round whose snapshot first says silent; 0: never
  };
  const std::vector<Case> cases = {
      {"24 % loss, in runs of three", 1000, 60,
       [](int r) {
         return r % 25 == 3 || r % 25 == 4 || r % 25 == 5 || r % 25 == 12 || r % 25 == 13 ||
                r % 25 == 14;
       },
       0},
      {"nine rounds in a row lost, then answers", 1000, 30, [](int r) { return r >= 6 && r <= 14; },
       0},
      {"ten rounds in a row lost", 1000, 30, [](int r) { return r >= 6 && r <= 15; }, 15},
      {"at 0.2 s, twenty rounds (four seconds) lost", 200, 20,
       [](int r) { return r >= 10 && r <= 29; }, 0},
      {"at 0.2 s, fifty rounds (ten seconds) lost", 200, 20,
       [](int r) { return r >= 10 && r <= 59; }, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchRun run;
    WatchOptions options = Options(c.seconds);
    options.interval_ms = static_cast<uint32_t>(c.interval_ms);
    options.timeout_ms = static_cast<uint32_t>(c.interval_ms) * 3 / 4;
    Watch(run, options, [&](int ttl, int64_t sent) {
      ScriptedAnswer answer = PlainRoute(ttl, 4);
      if (ttl >= 4 && c.lost(RoundAt(sent, c.interval_ms))) answer.from.reset();
      return answer;
    });
    const auto& statuses = run.observer.statuses;
    auto silent = std::find(statuses.begin(), statuses.end(), WatchStatus::kServerSilent);
    if (c.silent_from_round == 0) {
      EXPECT_EQ(silent, statuses.end())
          << "in round "
          << run.observer.rounds_before_status[static_cast<size_t>(silent - statuses.begin())] + 1;
    } else {
      ASSERT_NE(silent, statuses.end());
      EXPECT_EQ(
          run.observer.rounds_before_status[static_cast<size_t>(silent - statuses.begin())] + 1,
          static_cast<size_t>(c.silent_from_round));
    }
  }
}

// The route grows a hop: a router answers where the server stood, and the server one further
// on. The watch looks for the end again; the server never stopped answering.
TEST(RouteWatchTest, RouteGrownLongerIsNoSilentServer) {
  WatchRun run;
  Watch(run, Options(12),
        [](int ttl, int64_t sent) { return PlainRoute(ttl, RoundAt(sent) >= 6 ? 5 : 4); });
  EXPECT_EQ(std::count(run.observer.statuses.begin(), run.observer.statuses.end(),
                       WatchStatus::kServerSilent),
            0);
  EXPECT_EQ(run.observer.last.route_length, 5);
  EXPECT_TRUE(run.observer.last.reached);
  EXPECT_EQ(Hop(run.observer.last, 5).status, HopStatus::kServer);
}

TEST(RouteWatchTest, RouteThatNeverReachesTheServerKeepsLookingToMaxHops) {
  WatchRun run;
  Watch(run, Options(5, 8), [](int ttl, int64_t) {
    ScriptedAnswer answer = PlainRoute(ttl, 20);
    if (ttl > 3) answer.from.reset();
    return answer;
  });
  const RouteSnapshot& last = run.observer.last;
  EXPECT_FALSE(last.reached);
  EXPECT_EQ(last.route_length, 4);  // the answering hops and the first silent one
  EXPECT_EQ(Hop(last, 4).status, HopStatus::kSilent);
  EXPECT_EQ(run.sent.at(8), 5);
  ASSERT_FALSE(run.observer.snapshots.empty());
  EXPECT_EQ(run.observer.snapshots.back().status, WatchStatus::kServerUnreached);
}

TEST(RouteWatchTest, SilentHopNeverHoldsUpTheRoundsAndHasAtMostTwoInFlight) {
  WatchRun run;
  WatchOptions options = Options(10);
  options.timeout_ms = 5000;
  Watch(run, options, [](int ttl, int64_t) {
    ScriptedAnswer answer = PlainRoute(ttl, 4);
    if (ttl == 2) answer.from.reset();
    return answer;
  });
  EXPECT_EQ(run.most_in_flight, kWatchMaxInFlightPerHop);
  // Hop 2's echoes wait 5 s each, two at a time: rounds 1, 2, then one each time one ends.
  EXPECT_LT(run.sent.at(2), run.sent.at(3));
  EXPECT_EQ(run.sent.at(3), 10);
  ASSERT_EQ(run.observer.rounds.size(), 10u);
  for (size_t i = 1; i < run.observer.rounds.size(); ++i) {
    EXPECT_EQ(run.observer.rounds[i].sent_ms - run.observer.rounds[i - 1].sent_ms, 1000);
  }
}

TEST(RouteWatchTest, NetworkAwayIsAGapNotLossAndTheWatchGoesOn) {
  WatchRun run;
  Watch(run, Options(10), [](int ttl, int64_t sent) {
    ScriptedAnswer answer = PlainRoute(ttl, 3);
    const int round = RoundAt(sent);
    if (round >= 4 && round <= 6) {
      answer = {};
      answer.failed_here = true;
      answer.status = 10050;  // network down
    }
    return answer;
  });
  const auto& statuses = run.observer.statuses;
  auto down = std::find(statuses.begin(), statuses.end(), WatchStatus::kNetworkDown);
  ASSERT_NE(down, statuses.end());
  EXPECT_NE(std::find(down, statuses.end(), WatchStatus::kRunning), statuses.end());
  const RouteSnapshot& last = run.observer.last;
  EXPECT_EQ(Hop(last, 3).since_start.sent, 7u);
  EXPECT_EQ(Hop(last, 3).since_start.lost, 0u);
  // The record: a span until the network went, another from when it came back.
  ASSERT_EQ(run.record.marks.size(), 4u);
  EXPECT_EQ(run.record.marks[1].started, false);
  EXPECT_EQ(run.record.marks[2].started, true);
  // Seven rounds answered, three hops each (the first round's probes past the server not
  // among them).
  EXPECT_EQ(run.record.samples.size(), 7u * 3u);
  // The first round after the gap starts a new line.
  auto after = std::find_if(run.observer.rounds.begin(), run.observer.rounds.end(),
                            [](const RouteRound& r) { return r.number == 7; });
  ASSERT_NE(after, run.observer.rounds.end());
  EXPECT_TRUE(after->probes[0].after_gap);
  // The rounds that never left are no rounds of lost probes to whoever draws them: a gap.
  for (const RouteRound& r : run.observer.rounds) {
    EXPECT_TRUE(r.number < 4 || r.number > 6) << "round " << r.number;
  }
}

// Some echoes of a round fail here (the network going as the round goes out): those hops show
// nothing for the round, neither loss nor answer; the others are measured as ever.
TEST(RouteWatchTest, EchoesThatFailHereAreNoLossOfTheirHops) {
  WatchRun run;
  Watch(run, Options(6), [](int ttl, int64_t sent) {
    ScriptedAnswer answer = PlainRoute(ttl, 3);
    if (RoundAt(sent) == 3 && ttl >= 2) {
      answer = {};
      answer.failed_here = true;
      answer.status = 10065;  // no route to the host
    }
    return answer;
  });
  ASSERT_EQ(run.observer.rounds.size(), 6u);
  const RouteRound& third = run.observer.rounds[2];
  ASSERT_EQ(third.probes.size(), 1u);
  EXPECT_EQ(third.probes[0].hop, 1);
  EXPECT_TRUE(third.probes[0].rtt_us);
  const RouteSnapshot& last = run.observer.last;
  EXPECT_EQ(Hop(last, 2).since_start.sent, 5u);
  EXPECT_EQ(Hop(last, 2).since_start.lost, 0u);
  EXPECT_EQ(Hop(last, 1).since_start.sent, 6u);
  EXPECT_EQ(last.status, WatchStatus::kStopped);
}

TEST(RouteWatchTest, ClockJumpLeavesTheRoundsInFlightOutAndMarksAGap) {
  WatchRun run;
  bool jumped = false;
  Watch(
      run, Options(10), [](int ttl, int64_t) { return PlainRoute(ttl, 3); },
      [&](VirtualClock& clock, int64_t now) {
        if (!jumped && now >= 4500) {
          jumped = true;
          clock.JumpWall(3'600'000);  // an hour asleep
        }
      });
  ASSERT_TRUE(jumped);
  const auto& statuses = run.observer.statuses;
  auto jump = std::find(statuses.begin(), statuses.end(), WatchStatus::kClockJump);
  ASSERT_NE(jump, statuses.end());
  EXPECT_NE(std::find(jump, statuses.end(), WatchStatus::kRunning), statuses.end());
  ASSERT_EQ(run.record.marks.size(), 4u);
  EXPECT_FALSE(run.record.marks[1].started);
  EXPECT_TRUE(run.record.marks[2].started);
  EXPECT_GE(run.record.marks[2].time_ms - run.record.marks[1].time_ms, 3'600'000);
  // No sample falls in the gap.
  for (const RecordSample& s : run.record.samples) {
    EXPECT_TRUE(s.time_ms <= run.record.marks[1].time_ms ||
                s.time_ms >= run.record.marks[2].time_ms);
  }
  bool gap_marked = false;
  for (const RouteRound& r : run.observer.rounds) {
    if (r.sent_ms >= run.record.marks[2].time_ms) {
      gap_marked = r.probes[0].after_gap;
      break;
    }
  }
  EXPECT_TRUE(gap_marked);
}

TEST(RouteWatchTest, HostThatDoesNotResolveEndsTheWatchWithItsStatus) {
  WatchRun run;
  Watch(
      run, Options(10), [](int ttl, int64_t) { return PlainRoute(ttl, 3); }, nullptr,
      /*resolvable=*/false);
  EXPECT_EQ(run.observer.last.status, WatchStatus::kHostUnresolved);
  EXPECT_EQ(run.observer.stopped, 1);
  EXPECT_TRUE(run.sent.empty());
  EXPECT_TRUE(run.record.marks.empty());
}

// A resolver that names every address and counts the lookups begun, for a test to wait on; the
// lookups after the first `answered` hang until Release(). The lookups run one after another,
// so the next one begun says the one before has been handed back.
class NamingResolver : public Resolver {
 public:
  explicit NamingResolver(int answered) : answered_(answered) {}
  bool GetHostByName(const std::string&, HostLookup* out) const override {
    out->addresses = {ServerAddress()};
    return true;
  }
  bool GetHostByAddr(const IpAddress& address, std::string* name) const override {
    std::unique_lock lock(mu_);
    const int number = ++begun_;
    changed_.notify_all();
    if (number > answered_) changed_.wait(lock, [&] { return released_; });
    *name = "n" + AddressText(address) + ".example";
    return true;
  }
  bool WaitForLookups(int count) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kWaitLimit, [&] { return begun_ >= count; });
  }
  void Release() const {
    std::lock_guard lock(mu_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const int answered_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  mutable int begun_ = 0;
  mutable bool released_ = false;
};

// Each hop's series is named once: the probes of an address wait for its reverse name before
// they go to the record, so the name's coming does not start a second series of the hop; an
// address whose name does not come in time goes to the record under the address alone.
TEST(RouteWatchTest, RecordNamesEachHopsSeriesFromItsFirstProbe) {
  VirtualClock clock;
  ScriptedRoute route(clock, [](int ttl, int64_t) { return PlainRoute(ttl, 4); });
  // The routers' names come; the server's lookup (the fourth, its answer the slowest) hangs.
  // Shared with the lookups, which may still be in it as the watch ends.
  auto resolver = std::make_shared<NamingResolver>(3);
  CollectingSink record;
  class WaitForNames : public RouteObserver {
   public:
    explicit WaitForNames(const NamingResolver& r) : resolver_(r) {}
    void OnRound(const RouteRound& round) override {
      // Holds the watch's thread (and so its virtual clock) until the routers' three names are
      // in: the fourth lookup has begun.
      if (round.number == 1) ok = resolver_.WaitForLookups(4);
    }
    bool ok = false;

   private:
    const NamingResolver& resolver_;
  } observer(*resolver);
  WatchOptions options = Options(5);
  options.reverse_lookups = true;
  RouteWatch watch(options, {&route, resolver.get(), &record, &observer, &clock, resolver});
  watch.Start();
  watch.Wait();
  resolver->Release();
  ASSERT_TRUE(observer.ok);
  std::map<std::string, std::set<std::string>> hosts_of;  // address -> host names recorded
  for (const RecordSample& s : record.samples) hosts_of[s.address].insert(s.host);
  ASSERT_EQ(hosts_of.size(), 4u);
  for (const auto& [address, hosts] : hosts_of) {
    const bool server = address == AddressText(ServerAddress());
    EXPECT_EQ(hosts, (std::set<std::string>{server ? address : "n" + address + ".example"}))
        << address;
  }
}

// A resolver whose reverse lookups hang until the test lets them go, as a name server that
// never answers keeps the system's resolver.
class HangingResolver : public Resolver {
 public:
  bool GetHostByName(const std::string&, HostLookup* out) const override {
    out->addresses = {ServerAddress()};
    return true;
  }
  bool GetHostByAddr(const IpAddress&, std::string* name) const override {
    std::unique_lock lock(mu_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    *name = "late.example";
    return true;
  }
  bool WaitUntilEntered() const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kWaitLimit, [&] { return entered_ > 0; });
  }
  void Release() const {
    std::lock_guard lock(mu_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  mutable int entered_ = 0;
  mutable bool released_ = false;
};

// Stop returns while a reverse lookup hangs; the lookup, let go later, ends on its own and
// finds what it touches still there (the resolver it shares; under the sanitizers, no use after
// free).
TEST(RouteWatchTest, StopReturnsWhileAReverseLookupHangs) {
  VirtualClock clock;
  ScriptedRoute route(clock, [](int ttl, int64_t) { return PlainRoute(ttl, 3); });
  auto resolver = std::make_shared<HangingResolver>();
  std::weak_ptr<HangingResolver> resolver_left = resolver;
  WatchOptions options = Options(0);
  options.reverse_lookups = true;
  std::mutex mu;
  std::condition_variable stopped_cv;
  bool stopped = false;
  std::thread stopper;
  {
    RouteWatchParts parts{&route, resolver.get(), nullptr, nullptr, &clock, resolver};
    auto watch = std::make_unique<RouteWatch>(options, parts);
    watch->Start();
    ASSERT_TRUE(resolver->WaitUntilEntered());
    stopper = std::thread([&, w = std::move(watch)]() mutable {
      w->Stop();
      w.reset();
      std::lock_guard lock(mu);
      stopped = true;
      stopped_cv.notify_all();
    });
  }
  bool returned;
  {
    std::unique_lock lock(mu);
    returned = stopped_cv.wait_for(lock, kWaitLimit, [&] { return stopped; });
  }
  resolver->Release();
  stopper.join();
  EXPECT_TRUE(returned) << "stopping the watch waited for the hanging lookup";
  // The lookup's thread lets go of the resolver once out of it.
  resolver.reset();
  EXPECT_TRUE(Until([&] { return resolver_left.expired(); }));
}

TEST(RouteWatchTest, StopFromAnotherThreadEndsARunWithoutEnd) {
  VirtualClock clock;
  ScriptedRoute route(clock, [](int ttl, int64_t) { return PlainRoute(ttl, 3); });
  FakeResolver resolver;
  resolver.AddHost("game.morvane.example", "game.morvane.example", {"203.0.113.10"});
  CollectingObserver observer;
  WatchOptions options = Options(0);
  RouteWatch watch(options, {&route, &resolver, nullptr, &observer, &clock, {}});
  std::atomic<bool> far_enough{false};
  route.on_time = [&](int64_t now) {
    if (now >= 5000) far_enough = true;
  };
  watch.Start();
  while (!far_enough.load()) std::this_thread::yield();
  watch.Stop();
  EXPECT_TRUE(watch.Ended());
  EXPECT_EQ(observer.stopped, 1);
  EXPECT_EQ(observer.last.status, WatchStatus::kStopped);
}

}  // namespace
}  // namespace zl::test

// A record for the support desk's report: half an hour of polling toward Iron Coast from
// 2026-12-19 19:00 UTC, a probe every 5 s of the server's ping row and of each hop of its trace.
// Hop 1 answers in 1-2 ms; hop 2 loses every third probe and no hop after it does (a router
// that rate-limits its answers); hop 3 answers from 198.51.100.3, from 19:15 on from
// 198.51.100.33, and loses everything from 19:20 to 19:22, as the server does (loss that
// begins at hop 3); the server answers in 20-30 ms. A Link Test at 19:25; the span names this
// machine and its address.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../record/record_test_support.h"
#include "record/record_store.h"

namespace zl::test {

inline constexpr int64_t kReportStart = 1'797'706'800'000;  // 2026-12-19 19:00 UTC
inline constexpr int64_t kReportEnd = kReportStart + 30 * 60'000;
inline constexpr char kReportEntry[] = "Iron Coast (ironcoast.morvane.example)";
inline constexpr char kReportTarget[] = "ironcoast.morvane.example";

inline RecordSample ReportSample(int64_t t, int hop, std::string host, std::string address,
                                 std::optional<uint32_t> rtt, const std::string& target) {
  RecordSample s = Sample(t, std::move(host), rtt, hop, std::move(address));
  s.entry = target == kReportTarget ? kReportEntry : target;
  s.target = target;
  return s;
}

// Writes the record into path; target names the server (its name may be anything at all).
inline void WriteReportRecord(const std::string& path, const std::string& target = kReportTarget,
                              const std::string& machine = "player-pc") {
  RecordStore store(path);
  ASSERT_EQ(store.Open(kReportStart), RecordStatus::kRecording);
  const SpanSource source{SeriesKind::kPolled, "", "", machine, "192.0.2.10"};
  std::vector<RecordEvent> events{PollingMark{kReportStart, true, source}};
  for (int i = 0; i < 360; ++i) {
    const int64_t t = kReportStart + i * 5000;
    const bool out = t >= kReportStart + 20 * 60'000 && t < kReportStart + 22 * 60'000;
    const std::optional<uint32_t> server =
        out ? std::nullopt : std::optional<uint32_t>(20000 + (i % 11) * 1000);
    events.push_back(ReportSample(t, 0, target, "203.0.113.4", server, target));
    events.push_back(ReportSample(t, 1, "gw.example", "192.0.2.1", 1000 + (i % 2) * 1000, target));
    events.push_back(ReportSample(t, 2, "198.51.100.2", "198.51.100.2",
                                  i % 3 ? std::optional<uint32_t>(6000) : std::nullopt, target));
    const bool moved = t >= kReportStart + 15 * 60'000;
    events.push_back(ReportSample(t, 3, moved ? "r3b.example" : "r3.example",
                                  moved ? "198.51.100.33" : "198.51.100.3",
                                  out ? std::nullopt : std::optional<uint32_t>(9000), target));
    events.push_back(ReportSample(t, 4, target, "203.0.113.4", server, target));
  }
  events.push_back(LinkTestEntry{kReportStart + 25 * 60'000, target, "203.0.113.4", 2,
                                 std::string("The link test's report.")});
  events.push_back(PollingMark{kReportEnd, false, source});
  ASSERT_EQ(store.Write(events, kReportEnd), RecordStatus::kRecording);
  store.Close(kReportEnd + 1000);
}

}  // namespace zl::test

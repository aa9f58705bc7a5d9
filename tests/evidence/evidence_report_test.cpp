#include "evidence/evidence_report.h"

#include <gtest/gtest.h>

#include "evidence/evidence_svg.h"
#include "evidence/evidence_words.h"
#include "evidence_fixture.h"
#include "probe/rating_scale.h"

namespace zl {
namespace {

using test::kReportEnd;
using test::kReportStart;
using test::kReportTarget;

std::optional<EvidenceReport> Gather(const std::string& path, const std::string& host,
                                     TimeSpan span) {
  RecordReader reader;
  if (reader.Open(path, RecordReadMode::kUntouched) != RecordOpenResult::kOk) return std::nullopt;
  return GatherEvidence(reader, EvidenceRequest{host, span, "1.2.3"});
}

class EvidenceReportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(path_)); }
  test::ScratchDir dir_;
  std::string path_ = dir_.File("record.sqlite");
};

TEST_F(EvidenceReportTest, HoldsWhoWasProbedFromWhereAndTheServersFigures) {
  const auto report = Gather(path_, kReportTarget, TimeSpan{kReportStart, kReportEnd});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->target_address, "203.0.113.4");
  EXPECT_EQ(report->machine, "player-pc");
  EXPECT_EQ(report->local_address, "192.0.2.10");
  // The ping's row alone: the trace's last hop answered for the same probes.
  EXPECT_EQ(report->server.sent, 360u);
  EXPECT_EQ(report->server.lost, 24u);
  EXPECT_EQ(report->server.best_us, 20000u);
  EXPECT_EQ(report->server.worst_us, 30000u);
  EXPECT_EQ(report->server.longest_burst, 24u);
  EXPECT_FALSE(report->server.estimated);
  EXPECT_EQ(report->verdict_rating, RateResponse(25));
  ASSERT_FALSE(report->bursts.empty());
  EXPECT_EQ(report->bursts[0],
            (EvidenceBurst{kReportStart + 20 * 60'000, kReportStart + 22 * 60'000 - 5000, 24}));
  ASSERT_EQ(report->link_tests.size(), 1u);
  EXPECT_EQ(report->link_tests[0].rating, 2);
  // Two of the thirty minutes nothing answered; the rest rated as their medians.
  EXPECT_NEAR(report->rating_share[kRatingNoAnswer], 2.0 / 30, 1e-9);
  double total = 0;
  for (const double share : report->rating_share) total += share;
  EXPECT_NEAR(total, 1.0, 1e-9);
}

TEST_F(EvidenceReportTest, MarksWhereLossBeginsAndTheRouterThatOnlyRateLimits) {
  const auto report = Gather(path_, kReportTarget, TimeSpan{kReportStart, kReportEnd});
  ASSERT_TRUE(report);
  ASSERT_EQ(report->hops.size(), 4u);
  EXPECT_EQ(report->loss_begins_hop, 3);
  const struct {
    int hop;
    bool begins, limited;
    uint64_t lost;
  } cases[] = {
      {1, false, false, 0}, {2, false, true, 120}, {3, true, false, 24}, {4, false, false, 24}};
  for (const auto& c : cases) {
    const EvidenceHop& hop = report->hops[c.hop - 1];
    SCOPED_TRACE(c.hop);
    EXPECT_EQ(hop.hop, c.hop);
    EXPECT_EQ(hop.loss_begins, c.begins);
    EXPECT_EQ(hop.rate_limited, c.limited);
    EXPECT_EQ(hop.figures.lost, c.lost);
    EXPECT_EQ(hop.figures.sent, 360u);
  }
  EXPECT_EQ(report->hops[2].addresses, (std::vector<std::string>{"198.51.100.3", "198.51.100.33"}));
  ASSERT_EQ(report->route_changes.size(), 1u);
  EXPECT_EQ(report->route_changes[0].hop, 3);
  EXPECT_EQ(report->route_changes[0].new_address, "198.51.100.33");
  // At its first answer, not at the start of the chart's interval it fell in.
  EXPECT_EQ(report->route_changes[0].time_ms, kReportStart + 15 * 60'000);
  const auto offset =
      Gather(path_, kReportTarget, TimeSpan{kReportStart - 61'000, kReportEnd + 3'600'000});
  ASSERT_TRUE(offset);
  ASSERT_EQ(offset->route_changes.size(), 1u);
  EXPECT_EQ(offset->route_changes[0].time_ms, kReportStart + 15 * 60'000);
}

// An hour of a server answering in 150 ms, losing one probe in six in its second half: the span
// and each interval rated as polling rates a row, its loss weighed in (8.3 % adds 83 ms: "good";
// an interval's 16.7 % adds 167 ms: "average"), not on the median alone ("excellent").
TEST(EvidenceRatingTest, TheSpanAndEachIntervalWeighTheirLoss) {
  RecordRange server;
  server.from_ms = kReportStart;
  server.to_ms = kReportStart + 3'600'000;
  server.series.push_back(RangeSeries{SeriesKey{kReportTarget, "203.0.113.4"}});
  for (int i = 0; i < 720; ++i) {
    const bool lost = i >= 360 && i % 6 == 0;
    server.samples.push_back(RangeSample{kReportStart + i * 5000, 0,
                                         lost ? std::nullopt : std::optional<uint32_t>(150'000)});
  }
  const EvidenceReport report =
      BuildEvidence(EvidenceRequest{kReportTarget, TimeSpan{server.from_ms, server.to_ms}, "1.2.3"},
                    server, std::nullopt, {});
  EXPECT_EQ(report.server.lost, 60u);
  EXPECT_EQ(report.verdict_rating, 1);
  EXPECT_NEAR(report.rating_share[0], 0.5, 1e-9);
  EXPECT_NEAR(report.rating_share[2], 0.5, 1e-9);
  EXPECT_EQ(report.rating_share[kRatingNoAnswer], 0.0);
}

// The report's lanes draw what the window's draw: hop 2's loss, its own rate limit, greyed in
// every interval (each of its short intervals loses one probe in three); the loss that begins at
// hop 3 and carries on to the server in the loss colours, framed where it begins.
TEST_F(EvidenceReportTest, TheLanesGreyARateLimitingRoutersLossAsTheWindowDoes) {
  const auto report = Gather(path_, kReportTarget, TimeSpan{kReportStart, kReportEnd});
  ASSERT_TRUE(report);
  const std::string svg = RouteLanesSvg(report->route);
  const auto count = [&](const std::string& part) {
    size_t n = 0;
    for (size_t at = svg.find(part); at != std::string::npos; at = svg.find(part, at + 1)) ++n;
    return n;
  };
  const size_t intervals = static_cast<size_t>(report->route.intervals);
  EXPECT_EQ(count("<rect class=\"own\""), intervals);
  EXPECT_EQ(count("fill=\"#A8A8A8\""), intervals);
  // Two minutes of 15 s intervals at hops 3 and 4, nothing else in a loss colour.
  EXPECT_EQ(count("<rect class=\"loss"), 16u);
  EXPECT_EQ(count("<rect class=\"begins\""), 8u);
}

// The server chart's unit stands a line above its top figure ("50.0"), not beside it where a
// wide figure ran into it.
TEST_F(EvidenceReportTest, TheChartsUnitClearsItsTopFigure) {
  const auto report = Gather(path_, kReportTarget, TimeSpan{kReportStart, kReportEnd});
  ASSERT_TRUE(report);
  const std::string svg = TimelineSvg(report->timeline);
  const auto y_of = [&](const std::string& text) {
    const size_t end = svg.find(">" + text + "</text>");
    if (end == std::string::npos) return -1.0;
    const size_t y = svg.rfind(" y=\"", end);
    return std::stod(svg.substr(y + 4));
  };
  const double unit = y_of("ms"), top = y_of("50.0");
  ASSERT_GE(unit, 0) << svg;
  ASSERT_GE(top, 0) << svg;
  EXPECT_LE(unit, top - 12) << "a tick's text is 10 px tall";
}

TEST_F(EvidenceReportTest, ASpanWithoutProbesIsEmptyAndSaysSo) {
  const auto report =
      Gather(path_, kReportTarget, TimeSpan{kReportEnd + 3'600'000, kReportEnd + 7'200'000});
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->empty());
  EXPECT_TRUE(report->timeline.empty());
  EXPECT_TRUE(report->hops.empty());
  EXPECT_EQ(VerdictSentence(*report, report->host),
            "Nothing of ironcoast.morvane.example was recorded in this span.");
  const auto other = Gather(path_, "elsewhere.example", TimeSpan{kReportStart, kReportEnd});
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->empty());
}

TEST(EvidenceWordsTest, FileNamesKeepLettersDigitsDotsAndDashesOnly) {
  const struct {
    std::string host, name;
  } cases[] = {
      {"ironcoast.morvane.example",
       "zephlink-report-ironcoast.morvane.example-20261219T1930Z.html"},
      {"2001:db8::1", "zephlink-report-2001_db8__1-20261219T1930Z.html"},
      {"../etc/passwd", "zephlink-report-.._etc_passwd-20261219T1930Z.html"},
      {"Iron Coast (x)", "zephlink-report-Iron_Coast__x_-20261219T1930Z.html"},
      {"caf\xC3\xA9", "zephlink-report-caf__-20261219T1930Z.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(EvidenceFileName(c.host, kReportEnd), c.name) << c.host;
}

TEST(EvidenceWordsTest, SpanLengthsAndFigures) {
  EXPECT_EQ(SpanLengthText(30 * 60'000), "30 min");
  EXPECT_EQ(SpanLengthText(24 * 3'600'000), "1 d");
  EXPECT_EQ(SpanLengthText(2 * 3'600'000 + 5 * 60'000), "2 h 5 min");
  EXPECT_EQ(SpanLengthText(10'000), "0 min");
  EXPECT_EQ(MsText(std::nullopt), "-");
  EXPECT_EQ(MsText(12'345), "12.3");
  EXPECT_EQ(ReportUtcText(kReportStart), "2026-12-19 19:00 UTC");
  EXPECT_EQ(ReportUtcText(kReportStart + 5000), "2026-12-19 19:00:05 UTC");
}

}  // namespace
}  // namespace zl

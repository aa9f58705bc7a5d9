// `zephlink --record HOST` of a route the watch probed: every hop a row, the watch's gaps, the
// route changes and where the loss begins, beside what polling recorded of the same host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../record/record_test_support.h"
#include "cli/command_line.h"
#include "record/record_csv.h"
#include "record/recorder.h"
#include "record/sample_sink.h"
#include "report/record_command.h"

namespace zl {
namespace {

using test::ScratchDir;
using Mode = CommandLine::Mode;

const std::string kEntry = "Iron Coast (ironcoast.morvane.example)";
const std::string kTarget = "ironcoast.morvane.example";

class RecordWatchOutputTest : public ::testing::Test {
 protected:
  // Polling probes the server as typed (no entry) for three seconds; the watch probes its
  // route of three hops for ten rounds, a second apart. At round 5 hop 2 answers from another
  // address, and from round 6 to 8 hop 2 and the server lose every probe: the loss begins at
  // hop 2. Hop 1 loses rounds 0 to 6, more than twice the share the hops after it lose: that is its
  // own rate limit. The server's round trip alternates 31 and 41 ms, the routers' stay put.
  void SetUp() override {
    int64_t clock = t0;
    RecorderOptions options;
    options.path = path;
    options.clock = [&] { return clock; };
    Recorder recorder(options);
    SampleSink& sink = recorder;
    sink.PollingStarted(t0);
    for (int i = 0; i < 3; ++i)
      sink.AddSample(test::Sample(t0 + i * 1000, kTarget, 30000, 0, "203.0.113.5"));
    sink.PollingStopped(t0 + 3000);
    const SpanSource watch{SeriesKind::kWatch, kEntry, kTarget, "", "192.0.2.200"};
    sink.SpanStarted(t0, watch);
    for (int round = 0; round < 10; ++round) {
      const int64_t t = t0 + round * 1000;
      const bool lost = round >= 6 && round <= 8;
      sink.AddSample(Probe(t, 1, "gw.example", "198.51.100.1",
                           round <= 6 ? std::nullopt : std::optional<uint32_t>(2000)));
      const std::string hop2 = round < 5 ? "198.51.100.2" : "198.51.100.9";
      sink.AddSample(Probe(t, 2, hop2, hop2, lost ? std::nullopt : std::optional<uint32_t>(11000)));
      sink.AddSample(Probe(t, 3, kTarget, "203.0.113.5",
                           lost ? std::nullopt
                                : std::optional<uint32_t>(round % 2 == 0 ? 31000 : 41000)));
    }
    sink.AddRouteChange({t0 + 5000, kEntry, kTarget, 2, "198.51.100.2", "198.51.100.9"});
    // The last round's server went unanswered after the record of its probes: no address now.
    sink.AddRouteChange({t0 + 9500, kEntry, kTarget, 3, "203.0.113.5", ""});
    sink.SpanStopped(t0 + 10000, watch);
    clock = t0 + 11000;
    recorder.Flush();
  }

  static RecordSample Probe(int64_t t, int hop, std::string name, std::string address,
                            std::optional<uint32_t> rtt) {
    RecordSample s = test::Sample(t, std::move(name), rtt, hop, std::move(address));
    s.entry = kEntry;
    s.target = kTarget;
    s.kind = SeriesKind::kWatch;
    return s;
  }

  std::string Run(std::vector<std::string> args) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.mode, Mode::kRecord) << line.error;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunRecord(line, path, now), kExitRecordPrinted);
    return testing::internal::GetCapturedStdout();
  }

  ScratchDir dir;
  std::string path = dir.File("record.sqlite");
  int64_t now = UtcNowMs() / kMinuteMs * kMinuteMs;
  int64_t t0 = now - 10 * kMinuteMs;
};

bool Has(const std::string& out, const std::string& part) {
  return out.find(part) != std::string::npos;
}

TEST_F(RecordWatchOutputTest, TextShowsBothKindsEachHopTheRouteChangesAndWhereLossBegins) {
  const std::string out = Run({"--record", kTarget});
  const size_t watch = out.find("Record of " + kTarget + " (route watch), ");
  ASSERT_NE(watch, std::string::npos) << out;
  EXPECT_TRUE(out.starts_with("Record of " + kTarget + " (polled), ")) << out;
  const std::string polled = out.substr(0, watch);
  const std::string watched = out.substr(watch);
  EXPECT_TRUE(Has(polled, "Sent      3 probes\n")) << polled;
  EXPECT_TRUE(Has(polled, "\nNot polled\n"));
  EXPECT_FALSE(Has(polled, "(hop "));
  // Hop 1's own loss is its rate limit, not the route's.
  EXPECT_TRUE(Has(watched, "Loss from hop 2 (198.51.100.9), carried on to every hop after it\n"))
      << watched;
  // Each hop a row by its name, address and hop number; both of hop 2's addresses.
  for (const char* row : {"gw.example 198.51.100.1 (hop 1)", "198.51.100.2 (hop 2)",
                          "198.51.100.9 (hop 2)", "ironcoast.morvane.example 203.0.113.5 (hop 3)"})
    EXPECT_TRUE(Has(watched, ".000  " + std::string(row) + "  ")) << row;
  EXPECT_TRUE(Has(watched, "\nNot watched\n" + UtcTimeText(now - kDayMs) + " to " +
                               UtcTimeText(t0) + "\n" + UtcTimeText(t0 + 10000) + " to "))
      << watched;
  EXPECT_TRUE(Has(watched, "\nRoute changes\n"));
  EXPECT_TRUE(
      Has(watched, UtcTimeText(t0 + 5000) + "     2  198.51.100.2            198.51.100.9\n"))
      << watched;
  EXPECT_TRUE(
      watched.ends_with(UtcTimeText(t0 + 9500) + "     3  203.0.113.5             no answer\n"))
      << watched;
}

// The span's figures of a route are its server's, not every hop's probes pooled: each hop's own
// are in its rows.
TEST_F(RecordWatchOutputTest, SpanFiguresAreTheServersAlone) {
  const std::string out = Run({"--record", kTarget, "--summary"});
  const std::string watched = out.substr(out.find("(route watch)"));
  EXPECT_TRUE(Has(watched, "\nSent      10 probes\n"
                           "Loss      30.0% (3 lost)\n"
                           "Median    41.000 ms\n"
                           "Best      31.000 ms\n"
                           "Worst     41.000 ms\n"
                           "Jitter    10.000 ms\n"
                           "Bursts    1 (runs of two or more lost probes); longest run 3\n"))
      << watched;
  const std::string json = Run({"--record", kTarget, "--json"});
  const std::string json_watched = json.substr(json.find("\"watch\": {"));
  for (const char* part : {"\"sent\": 10,", "\"lost\": 3,", "\"median_ms\": 41.000,",
                           "\"jitter_ms\": 10.000,", "\"loss_bursts\": 1,"})
    EXPECT_TRUE(Has(json_watched, part)) << part << "\n" << json_watched;
}

// A route that grew shorter in the span: the server answered at hop 3, then at hop 2. Its
// figures are of both series (its probes at either hop), not of one hop and not of every hop.
TEST_F(RecordWatchOutputTest, SpanFiguresFollowTheServerToAnotherHop) {
  path = dir.File("shorter.sqlite");
  {
    int64_t clock = t0;
    RecorderOptions options;
    options.path = path;
    options.clock = [&] { return clock; };
    Recorder recorder(options);
    SampleSink& sink = recorder;
    const SpanSource watch{SeriesKind::kWatch, kEntry, kTarget, "", "192.0.2.200"};
    sink.SpanStarted(t0, watch);
    for (int round = 0; round < 10; ++round) {
      const int64_t t = t0 + round * 1000;
      sink.AddSample(Probe(t, 1, "198.51.100.1", "198.51.100.1", 1000));
      if (round < 5) {
        sink.AddSample(Probe(t, 2, "198.51.100.2", "198.51.100.2", 10000));
        sink.AddSample(Probe(t, 3, kTarget, "203.0.113.5", 30000));
      } else {
        sink.AddSample(Probe(t, 2, kTarget, "203.0.113.5", 20000));
      }
    }
    sink.SpanStopped(t0 + 10000, watch);
    clock = t0 + 11000;
    recorder.Flush();
  }
  const std::string out = Run({"--record", kTarget, "--summary"});
  EXPECT_TRUE(Has(out, "\nSent      10 probes\n"
                       "Loss      0% (0 lost)\n"
                       "Median    20.000 ms\n"
                       "Best      20.000 ms\n"
                       "Worst     30.000 ms\n"))
      << out;
}

TEST_F(RecordWatchOutputTest, AHopThatNeverAnsweredIsARowOfItsOwn) {
  {
    int64_t clock = t0 + 20000;
    RecorderOptions options;
    options.path = path;
    options.clock = [&] { return clock; };
    Recorder recorder(options);
    SampleSink& sink = recorder;
    // As the watch records it: no address, and no name but the address.
    sink.AddSample(Probe(t0 + 20000, 2, "", "", std::nullopt));
    clock = t0 + 21000;
    recorder.Flush();
  }
  const std::string out = Run({"--record", kEntry});
  EXPECT_TRUE(Has(out, UtcTimeText(t0 + 20000) + "  no answer (hop 2)  ")) << out;
}

TEST_F(RecordWatchOutputTest, LossFromNamesTheAddressThatLostNotTheLastOne) {
  {
    // Later, hop 2 answers from a third address and nothing is lost: its loss was at .9.
    int64_t clock = t0 + 20000;
    RecorderOptions options;
    options.path = path;
    options.clock = [&] { return clock; };
    Recorder recorder(options);
    SampleSink& sink = recorder;
    for (int round = 0; round < 5; ++round) {
      const int64_t t = t0 + 20000 + round * 1000;
      sink.AddSample(Probe(t, 1, "gw.example", "198.51.100.1", 2000));
      sink.AddSample(Probe(t, 2, "198.51.100.66", "198.51.100.66", 11000));
      sink.AddSample(Probe(t, 3, kTarget, "203.0.113.5", 31000));
    }
    clock = t0 + 26000;
    recorder.Flush();
  }
  const std::string out = Run({"--record", kEntry, "--summary"});
  EXPECT_TRUE(Has(out, "Loss from hop 2 (198.51.100.9), carried on")) << out;
}

TEST_F(RecordWatchOutputTest, TheWatchsEntryFindsItsRouteAlone) {
  // Polling recorded no entry: the entry the watch was given finds the watch's series only.
  const std::string out = Run({"--record", kEntry, "--summary"});
  EXPECT_TRUE(out.starts_with("Record of " + kEntry + " (route watch), ")) << out;
  EXPECT_FALSE(Has(out, "(polled)"));
  EXPECT_TRUE(Has(out, "Loss from hop 2 (198.51.100.9)")) << out;
  EXPECT_FALSE(Has(out, "Route changes")) << "the summary is the figures alone";
}

TEST_F(RecordWatchOutputTest, CsvAppendsTheWatchsTablesWithTheirKindAndTheRouteChanges) {
  const std::string out = Run({"--record", kTarget, "--csv"});
  // Polling's tables as ever, first.
  EXPECT_TRUE(out.starts_with("time,host,address,hop,rtt_ms,status\r\n" + IsoUtcTime(t0) + "," +
                              kTarget + ",203.0.113.5,,30.000,0\r\n"))
      << out;
  const size_t watch = out.find("\r\n\r\ntime,host,address,hop,rtt_ms,status,kind\r\n");
  ASSERT_NE(watch, std::string::npos) << out;
  const std::string watched = out.substr(watch);
  EXPECT_TRUE(
      Has(watched, "\r\n" + IsoUtcTime(t0) + ",gw.example,198.51.100.1,1,,11010,watch\r\n"));
  EXPECT_TRUE(Has(
      watched, "\r\n" + IsoUtcTime(t0 + 6000) + ",198.51.100.9,198.51.100.9,2,,11010,watch\r\n"));
  EXPECT_TRUE(watched.ends_with("\r\n\r\ntime,target,hop,old_address,new_address\r\n" +
                                IsoUtcTime(t0 + 5000) + "," + kTarget +
                                ",2,198.51.100.2,198.51.100.9\r\n" + IsoUtcTime(t0 + 9500) + "," +
                                kTarget + ",3,203.0.113.5,\r\n"))
      << watched;
  // 30 probes and the header between the blank lines.
  const size_t changes = watched.find("\r\n\r\ntime,target");
  const std::string probes = watched.substr(4, changes - 4 + 2);
  EXPECT_EQ(std::count(probes.begin(), probes.end(), '\n'), 31) << probes;
}

TEST_F(RecordWatchOutputTest, JsonKeepsPollingsKeysAndAddsTheWatch) {
  const std::string out = Run({"--record", kTarget, "--json"});
  const size_t watch = out.find("\"watch\": {");
  ASSERT_NE(watch, std::string::npos) << out;
  const std::string polled = out.substr(0, watch);
  const std::string watched = out.substr(watch);
  EXPECT_TRUE(Has(polled, "\"host\": \"" + kTarget + "\"")) << polled;
  EXPECT_TRUE(Has(polled, "\"sent\": 3,"));
  for (const char* key : {"\"samples\"", "\"summaries\"", "\"gaps\"", "\"link_tests\""})
    EXPECT_TRUE(Has(polled, key)) << key;
  EXPECT_TRUE(Has(watched, "\"kind\": \"watch\"")) << watched;
  EXPECT_TRUE(Has(watched, "\"sent\": 10,"));
  EXPECT_TRUE(Has(watched, "\"address\": \"198.51.100.1\",\n")) << watched;
  EXPECT_TRUE(Has(watched, "\"hop\": 3,"));
  EXPECT_TRUE(Has(watched, "\"loss_begins_hop\": 2,\n")) << watched;
  EXPECT_TRUE(Has(watched, "\"loss_begins_address\": \"198.51.100.9\"")) << watched;
  EXPECT_TRUE(Has(watched, "\"time\": \"" + IsoUtcTime(t0 + 5000) + "\",")) << watched;
  EXPECT_TRUE(Has(watched, "\"old_address\": \"198.51.100.2\",")) << watched;
  EXPECT_TRUE(Has(watched, "\"new_address\": \"198.51.100.9\"")) << watched;
  EXPECT_TRUE(Has(watched, "\"old_address\": \"203.0.113.5\",\n        \"new_address\": null\n"))
      << watched;
  EXPECT_FALSE(Has(watched, "\"link_tests\""));
}

}  // namespace
}  // namespace zl

#include "report/record_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "../record/record_test_support.h"
#include "platform/profile_file.h"
#include "record/duration_text.h"
#include "record/record_store.h"
#include "record/sample_sink.h"
#include "report/command_line.h"
#include "report/record_output.h"

namespace zl {
namespace {

using test::Sample;
using test::ScratchDir;
using Mode = CommandLine::Mode;

TEST(RecordCommandLineTest, ReadsTheHostTheSpanAndTheFormat) {
  const struct {
    std::vector<std::string> args;
    int64_t since_ms;
    bool csv;
    bool json;
  } cases[] = {
      {{"--record", "game.example"}, kDefaultRecordSinceMs, false, false},
      {{"game.example", "--record", "--since", "90s"}, 90'000, false, false},
      {{"--record", "game.example", "--since=30m", "--csv"}, 30 * 60'000, true, false},
      {{"--record", "--json", "--since", "6h", "game.example"}, 6 * 3'600'000, false, true},
      {{"--record", "--since", "7d", "--", "-odd"}, 7 * 86'400'000LL, false, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    ASSERT_EQ(line.mode, Mode::kRecord) << c.args.back() << ": " << line.error;
    EXPECT_EQ(line.host, c.args.back() == "-odd" ? "-odd" : "game.example");
    EXPECT_EQ(line.since_ms, c.since_ms);
    EXPECT_EQ(line.csv, c.csv);
    EXPECT_EQ(line.json, c.json);
  }
}

TEST(RecordCommandLineTest, MistakesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--record"},
      {"--record", "a.example", "b.example"},
      {"--record", "a.example", "--csv", "--json"},
      {"--record", "a.example", "--since"},
      {"--record", "a.example", "--since", "0s"},
      {"--record", "a.example", "--since", "10"},
      {"--record", "a.example", "--since", "1w"},
      {"--record", "a.example", "--since", "-5m"},
      {"--record", "a.example", "--since", " 5m"},
      {"--record", "a.example", "--since", "3651d"},
      {"--record", "a.example", "--extended"},
      {"--record", "a.example", "--report"},
      {"--record", "a.example", "-platform", "offscreen"},
      {"--record", "line\nbreak"},
      {"--since", "5m"},
      {"--csv"},
      {"--report", "--csv"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.mode, Mode::kError) << shown;
    EXPECT_FALSE(line.error.empty()) << shown;
  }
}

TEST(RecordCommandLineTest, DurationsReadAsTheyPrint) {
  for (const char* text : {"1s", "90s", "59m", "6h", "7d", "3650d"}) {
    const auto ms = ParseDuration(text);
    ASSERT_TRUE(ms) << text;
    EXPECT_EQ(ParseDuration(DurationText(*ms)), ms) << text;
  }
  EXPECT_EQ(DurationText(90'000), "90s");
  EXPECT_EQ(DurationText(24 * 3'600'000), "1d");
  EXPECT_EQ(ParseDuration("99999999999999999999d"), std::nullopt);
}

class RecordCommandTest : public ::testing::Test {
 protected:
  // A record of game.example over the last three days, a probe a minute, every third lost,
  // written as the program would have (and closed, as it is when the program ends).
  void WriteRecord() {
    RecordStore store(path);
    ASSERT_EQ(store.Open(now - 3 * kDayMs), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    for (int64_t t = now - 3 * kDayMs; t < now; t += kMinuteMs) {
      const int64_t i = (t - now) / kMinuteMs;
      events.push_back(Sample(t, "game.example",
                              i % 3 ? std::optional<uint32_t>(12345) : std::nullopt));
      if (events.size() == 60) {
        ASSERT_EQ(store.Write(events, t), RecordStatus::kRecording);
        events.clear();
      }
    }
    ASSERT_EQ(store.Write(events, now), RecordStatus::kRecording);
    store.Close(now);
  }

  int Run(std::vector<std::string> args, std::string* out) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.mode, Mode::kRecord) << line.error;
    testing::internal::CaptureStdout();
    const int status = RunRecord(line, path, now);
    *out = testing::internal::GetCapturedStdout();
    return status;
  }

  ScratchDir dir;
  std::string path = dir.File("record.sqlite");
  int64_t now = UtcNowMs() / kMinuteMs * kMinuteMs;
};

TEST_F(RecordCommandTest, ExitStatusSaysWhetherThereWasARecordToPrint) {
  std::string out;
  EXPECT_EQ(Run({"--record", "game.example"}, &out), kExitNoRecord) << "no record at all";
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator())
      << "nothing made";
  WriteRecord();
  EXPECT_EQ(Run({"--record", "game.example"}, &out), kExitRecordPrinted);
  EXPECT_NE(out.find("12.345 ms"), std::string::npos);
  EXPECT_EQ(Run({"--record", "other.example"}, &out), kExitNoRecord);
  EXPECT_TRUE(out.empty());
  test::WriteBytes(path, "not a database, not at all; long enough to be read as one...........");
  EXPECT_EQ(Run({"--record", "game.example"}, &out), kExitRecordUnreadable);
}

TEST_F(RecordCommandTest, CsvHasTheProbesThenTheSummariesEachWithItsHeader) {
  WriteRecord();
  std::string out;
  // Three days back: past the two days of raw samples.
  ASSERT_EQ(Run({"--record", "game.example", "--since", "3d", "--csv"}, &out), 0);
  const size_t split = out.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  const std::string probes = out.substr(0, split + 2);
  const std::string summaries = out.substr(split + 4);
  EXPECT_TRUE(probes.starts_with("time,host,address,hop,rtt_ms,status\r\n"));
  EXPECT_TRUE(summaries.starts_with(
      "start,host,address,hop,interval_s,count,lost,min_ms,p10_ms,p25_ms,median_ms,p75_ms,"
      "p90_ms,max_ms\r\n"));
  // The first probe kept is 48 hours back, and was lost; the next came back.
  const std::string first = IsoUtcTime(now - kRawKeepMs);
  const std::string second = IsoUtcTime(now - kRawKeepMs + kMinuteMs);
  EXPECT_NE(probes.find("\r\n" + first + ",game.example,192.0.2.1,,,11010\r\n"),
            std::string::npos);
  EXPECT_NE(probes.find("\r\n" + second + ",game.example,192.0.2.1,,12.345,0\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(probes.begin(), probes.end(), '\n'), 1 + kRawKeepMs / kMinuteMs);
  // The day before them in 1-minute summaries.
  EXPECT_EQ(std::count(summaries.begin(), summaries.end(), '\n'), 1 + kDayMs / kMinuteMs);
  EXPECT_NE(summaries.find("\r\n" + IsoUtcTime(now - 3 * kDayMs) +
                           ",game.example,192.0.2.1,,60,1,1,,,,,,,\r\n"),
            std::string::npos);
  // Within the raw samples, one table.
  ASSERT_EQ(Run({"--record", "game.example", "--since", "1h", "--csv"}, &out), 0);
  EXPECT_EQ(out.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 60);

  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\"\r\n"), "\"say \"\"hi\"\"\r\n\"");
  EXPECT_EQ(CsvField("plain"), "plain");
}

// The terminal's reader leaves the record exactly as it was: the same bytes, the same time of
// change, no log or index file beside it.
TEST_F(RecordCommandTest, ReadingChangesNothing) {
  WriteRecord();
  ASSERT_FALSE(FileExists(path + "-wal"));
  const std::string before = test::ReadBytes(path);
  struct stat st_before{};
  ASSERT_EQ(stat(path.c_str(), &st_before), 0);
  for (auto format : {"--csv", "--json", "--since=90s"}) {
    std::string out;
    EXPECT_EQ(Run({"--record", "game.example", format}, &out), 0) << format;
  }
  struct stat st_after{};
  ASSERT_EQ(stat(path.c_str(), &st_after), 0);
  EXPECT_EQ(test::ReadBytes(path), before);
  EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
  EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
  EXPECT_FALSE(FileExists(path + "-wal"));
  EXPECT_FALSE(FileExists(path + "-shm"));
  EXPECT_FALSE(FileExists(path + "-journal"));
}

// One address polled under several names (the rows of many lists that reached it), and by two
// programs at once: asked for by the address, each probe says which row and which recorder it
// was; asked for by the entry chosen or the host typed, in another case, the server's record.
TEST_F(RecordCommandTest, EachProbeSaysWhichRowAndRecorderItBelongsTo) {
  const std::string kEntry = "Iron Coast (ironcoast.morvane.example)";
  {
    RecordStore first(path, RecordStoreOptions{.run = 1}),
        second(path, RecordStoreOptions{.run = 2});
    ASSERT_EQ(first.Open(now - kHourMs), RecordStatus::kRecording);
    ASSERT_EQ(second.Open(now - kHourMs), RecordStatus::kRecording);
    std::vector<RecordEvent> events;
    const char* names[] = {"gs1.servers.zlab.example", "alias1.zlab.example",
                           "alias2.zlab.example"};
    for (int i = 0; i < 3; ++i) {
      RecordSample s =
          Sample(now - 10 * kMinuteMs + i * 1000, names[i], 11000u + i, 0, "203.0.113.5");
      if (i == 0) {
        s.entry = kEntry;
        s.target = "ironcoast.morvane.example";
      }
      events.push_back(s);
    }
    ASSERT_EQ(first.Write(events, now - 9 * kMinuteMs), RecordStatus::kRecording);
    // The second program polls the server at the same time.
    RecordSample beside = Sample(now - 10 * kMinuteMs + 500, names[0], 15000, 0, "203.0.113.5");
    beside.entry = kEntry;
    beside.target = "ironcoast.morvane.example";
    ASSERT_EQ(second.Write({beside}, now - 9 * kMinuteMs), RecordStatus::kRecording);
    second.Close(now - 9 * kMinuteMs);
    first.Close(now - 9 * kMinuteMs);
  }
  std::string out;
  ASSERT_EQ(Run({"--record", "203.0.113.5", "--since", "1h"}, &out), kExitRecordPrinted);
  const size_t probes = out.find("\nProbes\n");
  ASSERT_NE(probes, std::string::npos) << out;
  std::istringstream lines(out.substr(probes + 8));
  std::string line;
  std::getline(lines, line);
  EXPECT_TRUE(line.find("Host and address") != std::string::npos) << line;
  const struct {
    const char* row;
    const char* rtt;
  } expected[] = {
      {"gs1.servers.zlab.example 203.0.113.5 [recorder 1]", "11.000 ms"},
      {"gs1.servers.zlab.example 203.0.113.5 [recorder 2]", "15.000 ms"},
      {"alias1.zlab.example 203.0.113.5 [recorder 1]", "11.001 ms"},
      {"alias2.zlab.example 203.0.113.5 [recorder 1]", "11.002 ms"},
  };
  for (const auto& e : expected) {
    ASSERT_TRUE(std::getline(lines, line)) << e.row;
    EXPECT_NE(line.find(std::string(" ") + e.row + " "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(e.rtt)) << line;
  }
  ASSERT_EQ(Run({"--record", "203.0.113.5", "--since", "1h", "--json"}, &out), kExitRecordPrinted);
  EXPECT_NE(out.find("\"recorder\": 2"), std::string::npos) << out;
  EXPECT_NE(out.find("\"entry\": \"Iron Coast (ironcoast.morvane.example)\""), std::string::npos);

  for (const char* name : {"IRONCOAST.MORVANE.EXAMPLE", "iron coast", "GS1.servers.zlab.example"}) {
    ASSERT_EQ(Run({"--record", name, "--since", "1h"}, &out), kExitRecordPrinted) << name;
    EXPECT_NE(out.find("11.000 ms"), std::string::npos) << name;
    EXPECT_NE(out.find("15.000 ms"), std::string::npos) << name;
    EXPECT_EQ(out.find("alias1"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace zl

#include "report/record_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "../record/record_test_support.h"
#include "cli/command_line.h"
#include "platform/profile_file.h"
#include "record/duration_text.h"
#include "record/record_csv.h"
#include "record/record_store.h"
#include "record/sample_sink.h"
#include "report/record_output.h"
#include "report/terminal_output.h"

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

// A refusal says what was wrong with the argument, not only what a good one looks like.
TEST(RecordCommandLineTest, UsageErrorsSayWhy) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--record", "game\x1B[2J.example"}, "holds a control character (\\x1B)"},
      {{"--report", "game\x1B[2J.example"}, "holds a control character (\\x1B)"},
      {{"--record", "tab\there"}, "holds a control character (\\x09)"},
      {{"--record", ""}, "the host is empty"},
      {{"--record", std::string(260, 'a')}, "260 characters long"},
      {{"--record", "a.example", "--since", "1h", "--since", "2h"},
       "--since is given twice ('1h' and '2h')"},
      {{"--record", "a.example", "--since=1h", "--since=1h"}, "--since is given twice"},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, Mode::kError) << c.says;
    EXPECT_NE(line.error.find(c.says), std::string::npos) << line.error;
    EXPECT_EQ(line.error.find('\x1B'), std::string::npos) << line.error;
  }
  // At the limit: 259 characters, counted as characters, not bytes.
  std::string longest;
  for (int i = 0; i < 259; ++i) longest += "\xC3\xA9";
  EXPECT_EQ(ParseCommandLine({"--record", longest}).mode, Mode::kRecord);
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
  // The span is named as it was typed, the default as the help names it.
  for (const auto& [since, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "in the last 24h\n"}, {{"--since", "1440m"}, "in the last 1440m\n"}}) {
    std::vector<std::string> args = {"--record", "other.example"};
    args.insert(args.end(), since.begin(), since.end());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(args, &out), kExitNoRecord);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.ends_with(says)) << said;
    EXPECT_TRUE(out.empty());
  }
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
      "p90_ms,max_ms,jitter_ms,loss_bursts,longest_loss_run\r\n"));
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
                           ",game.example,192.0.2.1,,60,1,1,,,,,,,,,0,1\r\n"),
            std::string::npos);
  // Within the raw samples, one table.
  ASSERT_EQ(Run({"--record", "game.example", "--since", "1h", "--csv"}, &out), 0);
  EXPECT_EQ(out.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 60);
}

// A cell a spreadsheet would run as a formula is taken as text; control bytes that would steer
// a terminal showing the file are escaped as the text output escapes them.
TEST(RecordCsvTest, FieldsAreSafeForASpreadsheetAndATerminal) {
  const struct {
    std::string bytes;
    std::string field;
  } cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"+1+1", "'+1+1"},
      {"-2+3", "'-2+3"},
      {"=1,2", "\"'=1,2\""},
      {"-12.5", "-12.5"},  // numbers stay numbers
      {"+7", "+7"},
      {"-", "'-"},
      {"-.5", "'-.5"},
      {"a=b", "a=b"},  // only a leading sign starts a formula
      {"\tab", "\\x09ab"},
      {"\r=1", "\\x0D=1"},
      {"line\r\nbreak", "line\\x0D\\x0Abreak"},
      {"x\x1B]0;title\x07", "x\\x1B]0;title\\x07"},
      {"\xC2\x9B"
       "2J",
       "\\u009B2J"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.bytes), c.field) << c.bytes;
}

TEST_F(RecordCommandTest, CsvOfAHostThatLooksLikeAFormula) {
  RecordStore store(path);
  ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
  const std::string host = "=cmd|' /C calc'!A0\x1B[2J";
  ASSERT_EQ(store.Write({Sample(now - kMinuteMs, host, 2000)}, now), RecordStatus::kRecording);
  store.Close(now);
  std::string out;
  // Found by its address: a host holding ESC is no host one can ask for.
  ASSERT_EQ(Run({"--record", "192.0.2.1", "--csv"}, &out), kExitRecordPrinted);
  EXPECT_NE(out.find(",'=cmd|' /C calc'!A0\\x1B[2J,192.0.2.1,,2.000,0\r\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find('\x1B'), std::string::npos);
}

// A Link Test's report is shown as its parts, never in the record's own "5|mailbox|" form.
TEST_F(RecordCommandTest, ALinkTestsReportComesAsItsMailboxAndItsText) {
  RecordStore store(path);
  ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
  const std::vector<RecordEvent> events = {
      Sample(now - 3 * kMinuteMs, "game.example", 20000),
      LinkTestEntry{now - 2 * kMinuteMs, "game.example", "192.0.2.1", 5,
                    "5|support@zlab.example|This message was made by Zephlink.\r\nHop 1\r\n"},
      LinkTestEntry{now - kMinuteMs, "game.example", "192.0.2.1", 1,
                    "Link to game.example is good | fine"},
  };
  ASSERT_EQ(store.Write(events, now), RecordStatus::kRecording);
  store.Close(now);

  std::string out;
  ASSERT_EQ(Run({"--record", "game.example", "--since", "1h"}, &out), kExitRecordPrinted);
  EXPECT_EQ(out.find("5|support"), std::string::npos) << out;
  EXPECT_NE(out.find("Report for the support desk (support@zlab.example):\n"
                     "This message was made by Zephlink.\nHop 1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Report for the support desk:\nLink to game.example is good | fine\n"),
            std::string::npos)
      << out;

  ASSERT_EQ(Run({"--record", "game.example", "--since", "1h", "--json"}, &out), kExitRecordPrinted);
  EXPECT_EQ(out.find("5|support"), std::string::npos) << out;
  EXPECT_NE(out.find("\"mailbox\": \"support@zlab.example\",\n      \"route_hosts\": 5,\n"
                     "      \"report\": \"This message was made by Zephlink.\\nHop 1\\n\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"mailbox\": null,\n      \"route_hosts\": null,\n"
                     "      \"report\": \"Link to game.example is good | fine\""),
            std::string::npos)
      << out;
}

// `--record HOST | head`: the reader has what it wanted, and the status is the one the whole
// print would have had; a full disk or a closed descriptor is still a failure, said once.
TEST_F(RecordCommandTest, AReaderThatClosesThePipeEndsThePrintQuietly) {
  WriteRecord();
  IgnoreBrokenPipe();
  constexpr int kClosed = -2;
  const struct {
    const char* name;
    std::function<int()> open;
    int status;
    std::string says;
  } cases[] = {
      {"a pipe whose reader has gone",
       [] {
         int fds[2];
         if (pipe2(fds, O_CLOEXEC) != 0) return -1;
         close(fds[0]);
         return fds[1];
       },
       kExitRecordPrinted, ""},
      {"a full device", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); },
       kExitRecordNotWritten,
       "zephlink: could not write the record: " + std::string(std::strerror(ENOSPC)) + "\n"},
      {"a closed descriptor", [] { return kClosed; }, kExitRecordNotWritten,
       "zephlink: could not write the record: " + std::string(std::strerror(EBADF)) + "\n"},
  };
  for (const auto& c : cases) {
    for (const char* format : {"--csv", "--json", "--summary", "--since=2d"}) {
      const CommandLine line = ParseCommandLine({"--record", "game.example", format});
      ASSERT_EQ(line.mode, Mode::kRecord);
      std::fflush(stdout);
      const int saved = dup(STDOUT_FILENO);
      // Standard error's capture first: its file would take a closed descriptor 1.
      testing::internal::CaptureStderr();
      const int fd = c.open();
      if (fd == kClosed) {
        close(STDOUT_FILENO);
      } else {
        ASSERT_GE(fd, 0);
        dup2(fd, STDOUT_FILENO);
        close(fd);
      }
      const int status = RunRecord(line, path, now);
      const std::string said = testing::internal::GetCapturedStderr();
      std::fflush(stdout);
      std::clearerr(stdout);
      dup2(saved, STDOUT_FILENO);
      close(saved);
      EXPECT_EQ(status, c.status) << c.name << " " << format;
      EXPECT_EQ(said, c.says) << c.name << " " << format;
    }
  }
}

// Pages damaged after the first: the file opens, and the damage shows only when the range is
// read. It is called damaged, with SQLite's word for it, never "not an error".
TEST_F(RecordCommandTest, DamagedPagesAreCalledDamage) {
  WriteRecord();
  const std::string sound = test::ReadBytes(path);
  const size_t page = 4096;
  const size_t pages = sound.size() / page;
  ASSERT_GT(pages, 20u);
  const struct {
    const char* where;
    size_t first_page, page_count;
  } cases[] = {
      {"in the middle", pages / 2 - 2, 4},
      {"near the end", pages - 4, 3},
  };
  for (const auto& c : cases) {
    std::string damaged = sound;
    for (size_t i = c.first_page * page; i < (c.first_page + c.page_count) * page; ++i)
      damaged[i] = static_cast<char>(0xA5 ^ (i * 7));
    test::WriteBytes(path, damaged);
    for (const char* format : {"--csv", "--json", "--summary"}) {
      std::string out;
      testing::internal::CaptureStderr();
      const int status = Run({"--record", "game.example", "--since", "3d", format}, &out);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, kExitRecordUnreadable) << c.where << " " << format;
      EXPECT_NE(said.find("is damaged ("), std::string::npos) << c.where << " " << format << said;
      EXPECT_EQ(said.find("not an error"), std::string::npos) << c.where << " " << format << said;
    }
  }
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

namespace zl {
namespace {

using test::Sample;
using test::ScratchDir;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Runs RunRecord in a child process in folder made read-only, without root's power to write
// any folder when this user is root (its capabilities dropped: the folder's owner bits then
// hold for it too); its exit status and standard output.
int RunReadOnly(const std::string& folder, const CommandLine& line, const std::string& path,
                int64_t now, std::string* out) {
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                  std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    chmod(entry.path().c_str(), 0444);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (geteuid() == 0 && syscall(SYS_capset, &header, none) != 0) _exit(100);
    _exit(RunRecord(line, path, now));
  }
  close(pipe_ends[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) out->append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A record restored from a backup with its log but not the log's index: what the log holds is
// read, and nothing is made beside it, whether or not the folder may be written.
TEST(RecordReadOnlyTest, ALogWithoutItsIndexIsReadWithoutMakingOne) {
  ScratchDir live, restored;
  const int64_t now = UtcNowMs() / kMinuteMs * kMinuteMs;
  const std::string live_path = live.File("record.sqlite");
  const std::string path = restored.File("record.sqlite");
  {
    RecordStore store(live_path);
    ASSERT_EQ(store.Open(now - kHourMs), RecordStatus::kRecording);
    ASSERT_EQ(store.Write({Sample(now - 2 * kMinuteMs, "game.example", 23456)}, now),
              RecordStatus::kRecording);
    // Copied while the writer has it open: the probe is in the log, not yet in the file.
    std::filesystem::copy_file(live_path, path);
    std::filesystem::copy_file(live_path + "-wal", path + "-wal");
    store.Close(now);
  }
  ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
  const std::set<std::string> before = Names(restored.path());
  ASSERT_EQ(before, (std::set<std::string>{"record.sqlite", "record.sqlite-wal"}));
  const std::string file_bytes = test::ReadBytes(path);
  const std::string log_bytes = test::ReadBytes(path + "-wal");

  const CommandLine line = ParseCommandLine({"--record", "game.example", "--csv"});
  // First where the folder may not be written, then where it may.
  std::string read_only_out;
  EXPECT_EQ(RunReadOnly(restored.path(), line, path, now, &read_only_out), kExitRecordPrinted);
  EXPECT_NE(read_only_out.find(",game.example,192.0.2.1,,23.456,0\r\n"), std::string::npos)
      << read_only_out;
  EXPECT_EQ(Names(restored.path()), before);

  testing::internal::CaptureStdout();
  EXPECT_EQ(RunRecord(line, path, now), kExitRecordPrinted);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(",game.example,192.0.2.1,,23.456,0\r\n"), std::string::npos) << out;
  EXPECT_EQ(Names(restored.path()), before);
  EXPECT_EQ(test::ReadBytes(path), file_bytes);
  EXPECT_EQ(test::ReadBytes(path + "-wal"), log_bytes);
}

}  // namespace
}  // namespace zl

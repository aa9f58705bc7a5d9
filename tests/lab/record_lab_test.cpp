// The record of polling across a restart of the program, read back as a user reads it: the
// window polls the lab's server while the link changes under it, ends, starts again on the same
// folder and polls on; then `zephlink --record` prints every probe the windows counted, each at
// the round trip the lab gave it, its losses where the link dropped, and the time between the
// two windows as a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/probe_settings.h"
#include "core/result_list.h"
#include "lab/command_runner.h"
#include "lab/lab_window_fixture.h"
#include "record/record_csv.h"
#include "record/sample_sink.h"

namespace zl::lab {
namespace {

constexpr uint32_t kTimeoutMs = 500;
constexpr uint32_t kProbesPerPhase = 40;
// Above the delay the lab sets, what a loaded machine may add to a round trip.
constexpr uint32_t kMarginMs = 200;
// How long before the stamp of a switch the polling thread may have stamped a probe that went
// out after it: the thread is stamped, then sends, and a busy machine may hold it in between.
constexpr int64_t kStampSlackMs = 1000;
constexpr int kLossPercent = 30;
constexpr uint32_t kTimedOut = 11010;

// One line of `--record --csv`.
struct Row {
  int64_t time_ms = 0;
  std::string host, address, hop;
  std::optional<uint32_t> rtt_us;
  uint32_t status = 0;
};

std::optional<int64_t> IsoMs(const std::string& text) {
  tm parts{};
  int ms = 0;
  char zone = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%3d%c", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &ms, &zone) != 8 ||
      zone != 'Z')
    return std::nullopt;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&parts)) * 1000 + ms;
}

// The probes' table; false (with the line) where a line is not one.
bool ParseCsv(const std::string& csv, std::vector<Row>* rows, std::string* bad) {
  std::istringstream in(csv);
  std::string line;
  if (!std::getline(in, line) || line != "time,host,address,hop,rtt_ms,status\r") {
    *bad = line;
    return false;
  }
  static const std::regex kLine(R"(([^,]+),([^,]*),([^,]*),([^,]*),(?:(\d+)\.(\d{3}))?,(\d+)\r)");
  while (std::getline(in, line)) {
    if (line == "\r") break;  // the summaries follow
    std::smatch m;
    const auto time = std::regex_match(line, m, kLine) ? IsoMs(m[1]) : std::nullopt;
    if (!time) {
      *bad = line;
      return false;
    }
    Row row{*time, m[2], m[3], m[4], std::nullopt, static_cast<uint32_t>(std::stoul(m[7]))};
    if (m[5].matched) row.rtt_us = std::stoul(m[5]) * 1000 + std::stoul(m[6]);
    rows->push_back(std::move(row));
  }
  return true;
}

// The "gaps" of `--record --json`, as spans of UTC milliseconds.
std::vector<std::pair<int64_t, int64_t>> JsonGaps(const std::string& json) {
  std::vector<std::pair<int64_t, int64_t>> gaps;
  const size_t at = json.find("\"gaps\"");
  if (at == std::string::npos) return gaps;
  const std::string array = json.substr(at, json.find(']', at) - at);
  static const std::regex kGap(R"re("from"\s*:\s*"([^"]+)"\s*,\s*"to"\s*:\s*"([^"]+)")re");
  for (std::sregex_iterator it(array.begin(), array.end(), kGap), end; it != end; ++it) {
    const auto from = IsoMs((*it)[1]), to = IsoMs((*it)[2]);
    if (from && to) gaps.emplace_back(*from, *to);
  }
  return gaps;
}

class RecordLabTest : public LabWindowFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The program unpacked into the window's folder, as a user keeps it: its record is the one
    // beside ZEPHLINK.INI there, which the window writes.
    Open();
    program_ = dir_ / "zephlink";
    std::filesystem::copy_file(std::string(ZL_BINARY_DIR) + "/zephlink", program_,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(window_->RecordFile(), (dir_ / "record.sqlite").string());
  }
  void Open() {
    OpenWindow("record", kTimeoutMs);
    window_->Settings().Set(kPingPause, 0);
    window_->show();
  }
  // Pings the server and polls it.
  void StartPolling() {
    window_->HostDropDown()->setEditText(kServerName);
    window_->Command(CommandId::kPing);
    ASSERT_EQ(window_->StatusText(), "Ping Success");
    window_->Command(CommandId::kPoll);
    ASSERT_TRUE(window_->Poll().On());
  }
  RowStatistics Figures() { return window_->List().Row(0).polls; }
  // Polls until the list has counted `probes` in all.
  void PollUntil(uint32_t probes) {
    ASSERT_TRUE(Until([&] { return Figures().probes_sent >= probes; }, 120))
        << Figures().probes_sent << " of " << probes;
  }
  // Keeps polling while the clock passes `ms` more.
  void PollFor(int64_t ms) {
    const int64_t until = UtcNowMs() + ms;
    Until([&] { return UtcNowMs() >= until; }, static_cast<int>(ms / 1000 + 5));
  }
  int Record(std::vector<std::string> args, std::string* out) {
    std::vector<std::string> argv = {"env",
                                     "-u",
                                     "DISPLAY",
                                     "-u",
                                     "WAYLAND_DISPLAY",
                                     "-u",
                                     "QT_QPA_PLATFORM",
                                     program_.string(),
                                     "--record"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, out, 60000);
  }

  std::filesystem::path program_;
};

TEST_F(RecordLabTest, EveryProbeOfBothRunsIsKeptWithItsDelayItsLossesAndTheGapBetween) {
  // Run one: the server answers in 30 ms, then in 90 ms behind a lossy link.
  ASSERT_TRUE(lab_->SetServerDelay(30));
  ASSERT_NO_FATAL_FAILURE(StartPolling());
  ASSERT_NO_FATAL_FAILURE(PollUntil(kProbesPerPhase));
  PollFor(kStampSlackMs);  // the probes counted so far lie clear of the switch
  const int64_t switch_from = UtcNowMs();
  ASSERT_TRUE(lab_->SetServerDelay(90));
  ASSERT_TRUE(lab_->SetLoss(2, kLossPercent));
  const int64_t switch_to = UtcNowMs();
  // One probe may be in flight across the switch; the rest go out after it.
  ASSERT_NO_FATAL_FAILURE(PollUntil(Figures().probes_sent + 1 + kProbesPerPhase));
  const RowStatistics first = Figures();
  window_->close();  // the user's close, then the program's end
  window_.reset();

  // Run two, on the same folder: 10 ms, the link sound again; this program ends without a close.
  ASSERT_TRUE(lab_->SetLoss(2, 0));
  ASSERT_TRUE(lab_->SetServerDelay(10));
  const int64_t second_start = UtcNowMs();
  Open();
  ASSERT_NO_FATAL_FAILURE(StartPolling());
  ASSERT_NO_FATAL_FAILURE(PollUntil(kProbesPerPhase));
  const RowStatistics second = Figures();
  window_.reset();

  std::string csv;
  ASSERT_EQ(Record({kServerName, "--since", "1h", "--csv"}, &csv), 0);
  std::vector<Row> rows;
  std::string bad;
  ASSERT_TRUE(ParseCsv(csv, &rows, &bad)) << bad << "\n" << csv;

  struct Phase {
    const char* name;
    int64_t until_ms;  // samples stamped before it belong here
    uint32_t least_ms, most_ms;
    bool lossy;
    uint32_t samples = 0, lost = 0;
  } phases[] = {
      {"30 ms", switch_from - kStampSlackMs, 30, 30 + kMarginMs, false},
      {"the switch", switch_to, 30, 90 + kMarginMs, true},
      {"90 ms, lossy", second_start, 90, 90 + kMarginMs, true},
      {"10 ms", INT64_MAX, 10, 10 + kMarginMs, false},
  };
  int64_t previous = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(IsoUtcTime(row.time_ms));
    EXPECT_EQ(row.host, kServerName);
    EXPECT_EQ(row.address, kServer);
    EXPECT_EQ(row.hop, "");
    EXPECT_GE(row.time_ms, previous);  // in time order
    previous = row.time_ms;
    Phase* phase = std::find_if(std::begin(phases), std::end(phases),
                                [&](const Phase& p) { return row.time_ms < p.until_ms; });
    SCOPED_TRACE(phase->name);
    ++phase->samples;
    if (!row.rtt_us) {
      ++phase->lost;
      EXPECT_TRUE(phase->lossy);
      EXPECT_EQ(row.status, kTimedOut);
      continue;
    }
    EXPECT_EQ(row.status, 0u);
    EXPECT_GE(*row.rtt_us, phase->least_ms * 1000);
    EXPECT_LT(*row.rtt_us, phase->most_ms * 1000);
  }
  // Each run as its window counted it, to the probe.
  const Phase &before = phases[0], &across = phases[1], &lossy = phases[2];
  ASSERT_EQ(before.samples + across.samples + lossy.samples, first.probes_sent);
  EXPECT_EQ(before.lost + across.lost + lossy.lost, first.probes_sent - first.replies);
  ASSERT_EQ(phases[3].samples, second.probes_sent);
  EXPECT_EQ(second.replies, second.probes_sent);
  EXPECT_GE(before.samples, kProbesPerPhase);
  EXPECT_GE(lossy.samples, kProbesPerPhase);
  EXPECT_GT(lossy.lost, 0u);  // 30 % of 40 probes: none lost is a chance below one in a million

  // Polling was off between the windows, and only there.
  std::string json;
  ASSERT_EQ(Record({kServerName, "--since", "1h", "--json"}, &json), 0);
  std::vector<std::pair<int64_t, int64_t>> between;
  for (const auto& gap : JsonGaps(json))
    if (gap.second > rows.front().time_ms && gap.first < rows.back().time_ms)
      between.push_back(gap);
  ASSERT_EQ(between.size(), 1u) << json;
  const int64_t last_of_first = rows[first.probes_sent - 1].time_ms;
  const int64_t first_of_second = rows[first.probes_sent].time_ms;
  EXPECT_GE(between[0].first, last_of_first);
  EXPECT_LE(between[0].first, second_start);
  EXPECT_GE(between[0].second, second_start);
  EXPECT_LE(between[0].second, first_of_second);

  // A host that was never polled has nothing in the record.
  std::string out;
  EXPECT_EQ(Record({kSilentHostName, "--since", "1h", "--csv"}, &out), 3);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace zl::lab

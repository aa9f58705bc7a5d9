// The main window's record of polling: what polling probed is in record.sqlite beside the
// window's ZEPHLINK.INI once the window has closed, between the marks of polling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/window_fixture.h"
#include "record/record_reader.h"
#include "support/fakes.h"

namespace zl {
namespace {

using test::Until;

class WindowRecordTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    resolver.AddHost("game.example", "game.example", {"203.0.113.9"});
    // Every third echo is lost; the others take 40, 41, 42 ... ms.
    echo.SetScript([this](const EchoOptions& o) -> EchoReply {
      const int n = ++echoes;
      if (n % 3 == 0) return {0, 11010, 0};
      return {o.destination, 0, static_cast<uint32_t>(40 + n)};
    });
  }
  // Pings the game server, polls it until `polls` probes counted, and closes the window.
  void PollAndClose(uint32_t polls) {
    Open();
    window->HostDropDown()->setEditText("game.example");
    window->Command(kCmdPing);
    ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 1);
    window->Command(kCmdPoll);
    ASSERT_TRUE(Until([&] { return window->List().Figures(0).probes_sent >= polls; }));
    window->close();
    window.reset();
  }
  std::string RecordPath() const { return (dir / "record.sqlite").string(); }
  std::atomic<int> echoes{0};
};

TEST_F(WindowRecordTest, ThePolledProbesAreInTheRecordWithThePollingSpan) {
  const int64_t before = UtcNowMs();
  PollAndClose(6);
  const int64_t after = UtcNowMs();
  ASSERT_TRUE(std::filesystem::exists(RecordPath()));
  RecordReader reader;
  ASSERT_EQ(reader.Open(RecordPath(), RecordReadMode::kUntouched), RecordOpenResult::kOk);
  // The fake resolver names no address, so the row is "* Unknown Host *": found by its address.
  auto range = reader.Range("203.0.113.9", before - 1000, after + 1000, RangeDetail::kFinest);
  ASSERT_TRUE(range.has_value()) << reader.ErrorMessage();
  ASSERT_EQ(range->series.size(), 1u);
  EXPECT_EQ(range->series[0].key.address, "203.0.113.9");
  EXPECT_EQ(range->series[0].key.hop, 0);
  ASSERT_GE(range->samples.size(), 6u);
  // The ping's own echo is not polling's: the record's first sample is the first poll, the
  // second echo; every third echo was lost.
  int lost = 0;
  for (size_t i = 0; i < range->samples.size(); ++i) {
    const RangeSample& s = range->samples[i];
    const int n = static_cast<int>(i) + 2;
    if (n % 3 == 0) {
      EXPECT_FALSE(s.rtt_us.has_value()) << i;
      EXPECT_EQ(s.status, 11010u) << i;
      ++lost;
    } else {
      ASSERT_TRUE(s.rtt_us.has_value()) << i;
      EXPECT_EQ(*s.rtt_us, 1000u * (40 + n)) << i;
    }
    EXPECT_GE(s.time_ms, before);
    EXPECT_LE(s.time_ms, after);
  }
  EXPECT_GT(lost, 0);
  // Polling ran only inside the window's life: the record has gaps before and after it and
  // none among the samples.
  ASSERT_FALSE(range->gaps.empty());
  for (const TimeSpan& gap : range->gaps) {
    EXPECT_TRUE(gap.to_ms <= range->samples.front().time_ms ||
                gap.from_ms > range->samples.back().time_ms)
        << gap.from_ms << ".." << gap.to_ms;
  }
}

TEST_F(WindowRecordTest, RecordsNothingWhenTheSettingsSayNo) {
  std::ofstream(files.settings_file) << "[Record]\nEnabled=0\n";
  PollAndClose(3);
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

}  // namespace
}  // namespace zl

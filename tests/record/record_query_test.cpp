#include "record/record_query.h"

#include <gtest/gtest.h>

#include "record/record_store.h"
#include "record_test_support.h"

namespace zl {
namespace {

constexpr int64_t kT0 = 1'700'000'000'000;

// Two programs recorded "h" side by side (runs 11 and 22, lanes 0 and 1), each with round trips
// of its own; a query reads one lane, or the lane its own run recorded in wherever that is.
TEST(RecordQueryTest, ReadsTheLaneAskedOrTheOwnRunsLane) {
  test::ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  {
    RecordStore first(path, RecordStoreOptions{.run = 11});
    RecordStore second(path, RecordStoreOptions{.run = 22});
    ASSERT_EQ(first.Open(kT0), RecordStatus::kRecording);
    ASSERT_EQ(second.Open(kT0), RecordStatus::kRecording);
    for (int i = 0; i < 5; ++i) {
      const int64_t t = kT0 + i * 1000;
      ASSERT_EQ(first.Write({test::Sample(t, "h", 1000)}, t), RecordStatus::kRecording);
      ASSERT_EQ(second.Write({test::Sample(t + 500, "h", 3000)}, t + 500),
                RecordStatus::kRecording);
    }
    second.Close(kT0 + 6000);
    first.Close(kT0 + 6000);
  }
  const TimeSpan span{kT0, kT0 + kMinuteMs};
  const struct {
    const char* what;
    int lane;
    std::optional<int64_t> own_run;
    int lane_read;
    uint32_t rtt_us;
  } cases[] = {
      {"lane 0", 0, std::nullopt, 0, 1000},
      {"lane 1", 1, std::nullopt, 1, 3000},
      {"the own run's lane, though lane 0 was asked", 0, 22, 1, 3000},
      {"the own run's lane, as asked", 0, 11, 0, 1000},
      {"a run that recorded nothing keeps the lane asked", 1, 99, 1, 3000},
  };
  for (const auto& c : cases) {
    RecordQuery query = RecordQuery::Chart("h", c.lane, span);
    query.own_run = c.own_run;
    const RecordAnswer answer = ReadRecordQuery(path, query);
    EXPECT_EQ(answer.opened, RecordOpenResult::kOk) << c.what;
    ASSERT_TRUE(answer.range) << c.what << ": " << answer.error;
    EXPECT_EQ(answer.lane, c.lane_read) << c.what;
    ASSERT_EQ(answer.range->samples.size(), 5u) << c.what;
    for (const RangeSample& s : answer.range->samples) EXPECT_EQ(s.rtt_us, c.rtt_us) << c.what;
  }

  // --record's query: every lane, up to now and the millisecond of now itself.
  const RecordQuery since = RecordQuery::Since("h", kMinuteMs, kT0 + 4000);
  EXPECT_EQ(since.span, (TimeSpan{kT0 + 4000 - kMinuteMs, kT0 + 4001}));
  EXPECT_FALSE(since.lane);
  EXPECT_EQ(since.detail, RangeDetail::kFinest);
  RecordReader reader;
  ASSERT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  auto stream = StreamRecordQuery(reader, since);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(stream->StartSamples());
  RangeSample sample;
  int samples = 0;
  while (stream->NextSample(&sample) == StreamStep::kRow) ++samples;
  EXPECT_EQ(samples, 9) << "both lanes, the probe at now included, none after it";

  const std::vector<RecordedHost> hosts = RecordedHostsAt(path);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].lanes, 2);
}

// Without a file there is no range, and the answer says the record is missing (the window says
// "nothing is recorded yet"); the Host list is empty.
TEST(RecordQueryTest, AMissingRecordIsNoRange) {
  test::ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const RecordAnswer answer =
      ReadRecordQuery(path, RecordQuery::Finest("h", 0, TimeSpan{kT0, kT0 + kHourMs}));
  EXPECT_EQ(answer.opened, RecordOpenResult::kMissing);
  EXPECT_FALSE(answer.range);
  EXPECT_TRUE(RecordedHostsAt(path).empty());
}

}  // namespace
}  // namespace zl

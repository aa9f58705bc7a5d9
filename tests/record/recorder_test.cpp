#include "record/recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/profile_file.h"
#include "record/record_reader.h"
#include "record/record_store.h"
#include "record_test_support.h"
#include "support/wait.h"

namespace zl {
namespace {

using test::Sample;
using test::ScratchDir;

// Lowers, for the calling thread and the threads it starts meanwhile, the capabilities that let
// root ignore a file's mode, so that a read-only folder is read-only to the test run as root.
// Puts them back at the end.
class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    syscall(SYS_capset, &header_, lowered);
  }
  ~WithoutFileOverride() { syscall(SYS_capset, &header_, saved_); }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

std::vector<int64_t> SampleTimes(const std::string& path, const std::string& host) {
  RecordReader reader;
  EXPECT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  const auto range = reader.Range(host, 0, INT64_MAX, RangeDetail::kFinest);
  std::vector<int64_t> times;
  if (range)
    for (const RangeSample& s : range->samples) times.push_back(s.time_ms);
  return times;
}

// A folder that may not be written pauses recording with a status that says so; what is handed
// over meanwhile is held, up to the bound, and written once the folder may be written again.
TEST(RecorderTest, AReadOnlyFolderPausesRecordingUntilItMayBeWritten) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const int64_t base = UtcNowMs();
  {
    WithoutFileOverride read_only_for_root;
    RecorderOptions options;
    options.path = path;
    options.retry_interval = std::chrono::hours(1);  // only a flush tries again
    options.max_held = 3;
    Recorder recorder(options);
    for (int i = 1; i <= 5; ++i) {
      recorder.AddSample(Sample(base + i, "h", 100));
      recorder.Flush();
      EXPECT_EQ(recorder.Status(), RecordStatus::kReadOnly) << i;
    }
    EXPECT_TRUE(IsPaused(recorder.Status()));
    EXPECT_NE(RecordStatusText(recorder.Status()).find("paused"), std::string::npos);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(recorder.DroppedSamples(), 2u) << "the oldest beyond the bound";

    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    recorder.Flush();
    EXPECT_EQ(recorder.Status(), RecordStatus::kRecording);
    EXPECT_EQ(recorder.WrittenSamples(), 3u);
    recorder.AddSample(Sample(base + 6, "h", 100));
    recorder.Flush();
    EXPECT_EQ(recorder.WrittenSamples(), 4u);
  }
  EXPECT_EQ(SampleTimes(path, "h"),
            (std::vector<int64_t>{base + 3, base + 4, base + 5, base + 6}));
}

// Polling that starts again while the writer waits for an interval's summary to fall due (a
// stop within a minute, or a restart that found intervals to summarize again) is written at once,
// not when the summary is due a minute or a quarter of an hour later.
TEST(RecorderTest, PollingThatStartsWhileASummaryIsDueIsWrittenAtOnce) {
  ScratchDir dir;
  // A clock that stands still: the minute polled is due for its summary a minute from "now".
  const int64_t now = IntervalStart(UtcNowMs(), kMinuteMs) + 1000;
  std::atomic<bool> committed{false};
  std::atomic<int> waits{0};
  RecorderOptions options;
  options.path = dir.File("record.sqlite");
  // After a commit, the writer's next look at the clock is the one before its wait for the
  // summary: counted, so the test hands the next samples over only once the writer waits.
  options.on_commit = [&](uint64_t) { committed = true; };
  options.clock = [&] {
    if (committed.exchange(false)) ++waits;
    return now;
  };
  Recorder recorder(options);
  recorder.PollingStarted(now);
  recorder.AddSample(Sample(now + 1, "h", 100));
  recorder.PollingStopped(now + 2);
  recorder.Flush();
  ASSERT_EQ(recorder.WrittenSamples(), 1u);
  ASSERT_TRUE(test::Until([&] { return waits.load() > 0; }))
      << "the writer never waited for the summary";

  recorder.PollingStarted(now + 3);
  recorder.AddSample(Sample(now + 4, "h", 200));
  // Within the commit interval; bounded well past it only so that a failure ends.
  EXPECT_TRUE(test::Until([&] { return recorder.WrittenSamples() >= 2; }));
  EXPECT_EQ(recorder.WrittenSamples(), 2u);
}

// A record locked by another program for a while, at a fast poll: what the recorder held meanwhile
// is written in many batches once the lock goes, and each interval it reaches into is
// summarized once, from all of its samples (a summary for every batch made the writer
// re-read the same intervals over and over, and fall behind for good).
TEST(RecorderTest, WhatWasHeldThroughALockIsSummarizedOncePerInterval) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const int64_t from = IntervalStart(UtcNowMs(), 15 * kMinuteMs) - 15 * kMinuteMs;
  {
    RecordStore made(path);
    ASSERT_EQ(made.Open(from), RecordStatus::kRecording);
  }
  test::CountSummaryWrites(path);
  SqliteConnection other;
  ASSERT_EQ(other.Open(path, SQLITE_OPEN_READWRITE), SQLITE_OK);
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);

  const std::vector<std::string> hosts = {"a.example", "b.example"};
  constexpr int kMinutes = 10, kPerMinute = 1200;  // batches' worth: 24000 samples
  std::map<std::pair<std::string, int>, std::vector<std::optional<uint32_t>>> probes;
  const std::vector<RecordEvent> held =
      test::LateProbes(from, hosts, kMinutes, kPerMinute, &probes);
  ASSERT_GT(held.size(), 2 * kMaxBatchEvents);
  RecorderOptions options;
  options.path = path;
  options.store.busy_timeout_ms = 0;
  options.retry_interval = std::chrono::hours(1);  // only a flush tries again
  const int64_t now = from + 20 * kMinuteMs;       // every interval, the quarter too, has ended
  options.clock = [now] { return now; };
  {
    Recorder recorder(options);
    for (const RecordEvent& e : held) recorder.AddSample(std::get<RecordSample>(e));
    recorder.Flush();
    ASSERT_EQ(recorder.Status(), RecordStatus::kLocked);
    ASSERT_EQ(recorder.WrittenSamples(), 0u);

    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    recorder.Flush();
    EXPECT_EQ(recorder.Status(), RecordStatus::kRecording);
    EXPECT_EQ(recorder.WrittenSamples(), held.size());
    EXPECT_EQ(recorder.DroppedSamples(), 0u);
    test::ExpectEachSummarizedOnceFromAll(path, from, hosts, kMinutes, probes);
  }
  other.Close();
  test::ExpectEachSummarizedOnceFromAll(path, from, hosts, kMinutes, probes);
}

// "Clear the record": what was written and what is still held goes, the file gives its pages
// back, and recording goes on into the emptied record.
TEST(RecorderTest, ClearEmptiesTheRecordAndRecordingGoesOn) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const int64_t base = UtcNowMs();
  RecorderOptions options;
  options.path = path;
  Recorder recorder(options);
  recorder.PollingStarted(base);
  for (int i = 0; i < 50000; ++i) recorder.AddSample(Sample(base + i, "h", 100 + i % 9));
  recorder.Flush();
  const int64_t full = test::FileSize(path) + test::FileSize(path + "-wal");
  EXPECT_EQ(recorder.Clear(), RecordStatus::kRecording);
  EXPECT_TRUE(SampleTimes(path, "h").empty());
  EXPECT_LT(test::FileSize(path) + test::FileSize(path + "-wal"), full / 2);
  recorder.AddSample(Sample(base + 60000, "h", 100));
  recorder.Flush();
  EXPECT_EQ(SampleTimes(path, "h"), std::vector<int64_t>{base + 60000});
}

// kill -9 of a process that records: the file opens, passes the integrity check, and holds every
// sample of the batches its writer reported committed, as an unbroken run from the first.
TEST(RecorderTest, AKilledRecorderLeavesASoundFileWithAllItCommitted) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const int64_t base = UtcNowMs();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    RecorderOptions options;
    options.path = path;
    options.commit_interval = std::chrono::milliseconds(20);
    options.on_commit = [fd = report[1]](uint64_t written) {
      if (write(fd, &written, sizeof written) != sizeof written) _exit(1);
    };
    Recorder recorder(options);
    recorder.PollingStarted(base);
    for (uint32_t i = 0;; ++i) {
      recorder.AddSample(Sample(base + i, "h", i % 2 ? std::optional(i) : std::nullopt));
      if (i % 256 == 0) usleep(1000);  // a poll, not a flood: the writer keeps up
    }
  }
  close(report[1]);
  uint64_t committed = 0;
  int commits = 0;
  uint64_t written;
  while (commits < 5 && read(report[0], &written, sizeof written) == sizeof written) {
    committed = written;
    ++commits;
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(report[0]);
  ASSERT_EQ(commits, 5) << "the child ended before five commits";
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(test::IntegrityCheck(path), "ok");
  const auto count = test::QueryFile(path, "SELECT count(*) FROM sample");
  const auto first = test::QueryFile(path, "SELECT min(t) FROM sample");
  const auto last = test::QueryFile(path, "SELECT max(t) FROM sample");
  ASSERT_TRUE(count && first && last);
  EXPECT_GE(static_cast<uint64_t>(*count), committed);
  EXPECT_EQ(*first, base);
  EXPECT_EQ(*last - *first + 1, *count) << "no sample missing before the last one kept";
  // Its polling span ends where its writer last committed, after its first sample.
  EXPECT_GE(test::QueryFile(path, "SELECT end FROM span"), base);
}

// A full disk, as a file-size limit makes it: the write fails with its own status, nothing of
// it is kept, the file stays sound, and writing goes on once there is room again. In a child
// process, as the limit is the process's.
TEST(RecorderTest, AFullDiskPausesWritingAndLeavesTheFileSound) {
  ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  const int64_t base = UtcNowMs();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    RecordStore store(path);
    if (store.Open(base) != RecordStatus::kRecording) _exit(10);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 512 << 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    RecordStatus status = RecordStatus::kRecording;
    int64_t t = base;
    for (int batch = 0; batch < 200 && status == RecordStatus::kRecording; ++batch) {
      std::vector<RecordEvent> events;
      for (int i = 0; i < 1000; ++i) events.push_back(Sample(t++, "h", 100));
      status = store.Write(events, t);
    }
    if (status != RecordStatus::kDiskFull) _exit(20 + static_cast<int>(status));
    limit.rlim_cur = unlimited;
    setrlimit(RLIMIT_FSIZE, &limit);
    if (!store.is_open() && store.Open(t) != RecordStatus::kRecording) _exit(30);
    if (store.Write({Sample(t, "h", 100)}, t) != RecordStatus::kRecording) _exit(40);
    store.Close(t);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::IntegrityCheck(path), "ok");
  const auto count = test::QueryFile(path, "SELECT count(*) FROM sample");
  const auto last = test::QueryFile(path, "SELECT max(t) FROM sample");
  ASSERT_TRUE(count && last);
  EXPECT_EQ(*count % 1000, 1) << "whole batches, and the one after the disk had room";
}

}  // namespace
}  // namespace zl

// Recording for the running program: the polling thread and the window (for a Link Test's
// outcome too) hand over what they measured (SampleSink) and return at once; a writer thread of the
// recorder's own writes it to the record in batches, one transaction each, at least every commit
// interval. The writer starts, and opens (or makes) the record, with the first thing handed over
// (or a clear): a program that records nothing opens no database and starts no thread for it. The
// hand-over takes a mutex only to append to a vector that the writer swaps out whole.
//
// When the disk is full, the folder read-only or the file locked, recording pauses: Status says
// why, what is handed over is held and the writer tries again every retry interval, and after
// Flush. Samples are dropped, and counted, two ways: a hand-over to a queue already holding
// max_held samples drops the new one, and the writer keeps at most max_held unwritten, the
// oldest beyond going first. Polling and watch marks, Link Tests and route changes are always
// kept.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "record/record_status.h"
#include "record/record_store.h"
#include "record/sample_sink.h"

namespace zl {

struct RecorderOptions {
  std::string path;  // the record's file (DefaultRecordFile for the program)
  RecordStoreOptions store;
  // A sample is committed at most this long after it was handed over, while recording: a crash
  // loses no more than that.
  std::chrono::milliseconds commit_interval{250};
  std::chrono::milliseconds retry_interval{5000};
  size_t max_held = 1 << 18;
  // The time now (UTC ms): ages the record and stamps the polling span's end. The system's
  // clock unless a test gives its own.
  std::function<int64_t()> clock;
  // Called on the writer's thread after each commit with how many samples have been written
  // so far (in the order they were handed over: these are the first ones, less any dropped).
  std::function<void(uint64_t written_samples)> on_commit;
  // Called on the writer's thread when there is a notice to take (TakeNotice).
  std::function<void()> on_notice;
};

class Recorder final : public SampleSink {
 public:
  // Nothing is opened yet: the writer starts with the first hand-over.
  explicit Recorder(RecorderOptions options);
  // Writes what was handed over, the summaries of the intervals it reaches into, and closes the
  // record; what cannot be written then is lost.
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // SampleSink: from any thread; never waits for the disk.
  void AddSample(RecordSample sample) override;
  void PollingStarted(int64_t time_ms) override;
  void PollingStopped(int64_t time_ms) override;
  void AddLinkTest(LinkTestEntry entry) override;
  void SpanStarted(int64_t time_ms, SpanSource source) override;
  void SpanStopped(int64_t time_ms, SpanSource source) override;
  void AddRouteChange(RouteChange change) override;

  // kOff until the writer has opened the record.
  RecordStatus Status() const { return status_.load(); }
  // Where a file that could not be used went, once (a message for the user); else nullopt.
  std::optional<std::string> TakeNotice();
  uint64_t WrittenSamples() const { return written_.load(); }
  uint64_t DroppedSamples() const { return dropped_.load(); }

  // Waits until everything handed over before the call is written, or has failed to be (a
  // paused recorder tries once more first); at once when nothing was ever handed over. For tests
  // and the window's "clear"; never from the polling thread.
  void Flush();
  // Empties the record, and drops what is still held; waits for it. The status after it.
  RecordStatus Clear();
  // Applied with the next write.
  void SetKeepDays(int days);

 private:
  void Hand(RecordEvent event, bool is_sample);
  void StartWriter();  // with mu_ held
  void WriterThread();
  void PassNotice(std::optional<std::string> notice);
  void Attempt(std::vector<RecordEvent>& held, int64_t now_ms);

  RecorderOptions options_;
  RecordStore store_;
  std::atomic<RecordStatus> status_{RecordStatus::kOff};
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<int> keep_days_;

  std::mutex mu_;
  std::condition_variable wake_;  // the writer waits on it
  std::condition_variable done_;  // Flush and Clear wait on it
  std::vector<RecordEvent> pending_;
  size_t pending_samples_ = 0;
  uint64_t flush_asked_ = 0, flush_done_ = 0;
  uint64_t clear_asked_ = 0, clear_done_ = 0;
  RecordStatus clear_status_ = RecordStatus::kOff;
  bool stopping_ = false;
  std::set<SpanLog::Key> running_;  // polling and the watches that run, as the marks say
  bool idle_ = false;               // the writer sleeps until it is handed something
  std::optional<std::string> notice_;
  std::thread writer_;  // joinable once started
};

}  // namespace zl

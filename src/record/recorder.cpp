#include "record/recorder.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <span>

#include "platform/thread_priority.h"

namespace zl {
namespace {

// The writer is woken early when this many events wait, so a fast poll writes in even batches.
constexpr size_t kWakeAt = 4096;

}  // namespace

int64_t UtcNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Recorder::Recorder(RecorderOptions options)
    : options_(std::move(options)),
      store_(options_.path, options_.store),
      keep_days_(options_.store.keep_days) {
  if (!options_.clock) options_.clock = UtcNowMs;
}

Recorder::~Recorder() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void Recorder::StartWriter() {
  if (writer_.joinable() || stopping_) return;
  pending_.reserve(kWakeAt);
  writer_ = std::thread([this] { WriterThread(); });
}

void Recorder::PassNotice(std::optional<std::string> notice) {
  if (!notice) return;
  {
    std::lock_guard lock(mu_);
    notice_ = std::move(notice);
  }
  if (options_.on_notice) options_.on_notice();
}

void Recorder::Hand(RecordEvent event, bool is_sample) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    if (is_sample) {
      if (pending_samples_ >= options_.max_held) {
        dropped_.fetch_add(1);
        return;
      }
      ++pending_samples_;
    }
    if (auto* mark = std::get_if<PollingMark>(&event)) {
      SpanLog::Key key{mark->source.kind, mark->source.entry, mark->source.target};
      if (mark->started)
        running_.insert(std::move(key));
      else
        running_.erase(key);
    }
    StartWriter();
    pending_.push_back(std::move(event));
    wake = pending_.size() == kWakeAt || idle_;
  }
  if (wake) wake_.notify_one();
}

void Recorder::AddSample(RecordSample sample) { Hand(std::move(sample), true); }
void Recorder::PollingStarted(int64_t time_ms) { Hand(PollingMark{time_ms, true}, false); }
void Recorder::PollingStopped(int64_t time_ms) { Hand(PollingMark{time_ms, false}, false); }
void Recorder::AddLinkTest(LinkTestEntry entry) { Hand(std::move(entry), false); }
void Recorder::SpanStarted(int64_t time_ms, SpanSource source) {
  Hand(PollingMark{time_ms, true, std::move(source)}, false);
}
void Recorder::SpanStopped(int64_t time_ms, SpanSource source) {
  Hand(PollingMark{time_ms, false, std::move(source)}, false);
}
void Recorder::AddRouteChange(RouteChange change) { Hand(std::move(change), false); }

std::optional<std::string> Recorder::TakeNotice() {
  std::lock_guard lock(mu_);
  auto notice = std::move(notice_);
  notice_.reset();
  return notice;
}

void Recorder::Flush() {
  std::unique_lock lock(mu_);
  if (!writer_.joinable()) return;  // nothing was handed over
  const uint64_t ticket = ++flush_asked_;
  wake_.notify_one();
  done_.wait(lock, [&] { return flush_done_ >= ticket; });
}

RecordStatus Recorder::Clear() {
  std::unique_lock lock(mu_);
  StartWriter();
  if (!writer_.joinable()) return status_.load();  // stopping
  const uint64_t ticket = ++clear_asked_;
  wake_.notify_one();
  done_.wait(lock, [&] { return clear_done_ >= ticket; });
  return clear_status_;
}

void Recorder::SetKeepDays(int days) { keep_days_ = days; }

void Recorder::Attempt(std::vector<RecordEvent>& held, int64_t now_ms) {
  if (!store_.is_open()) {
    const RecordStatus status = store_.Open(now_ms);
    status_ = status;
    PassNotice(store_.TakeNotice());
    if (status != RecordStatus::kRecording) return;
  }
  if (store_.keep_days() != keep_days_.load()) store_.SetKeepDays(keep_days_.load());
  size_t begin = 0;
  RecordStatus status = RecordStatus::kRecording;
  // Nothing handed over still writes once: the polling span's end moves on, the upkeep runs.
  do {
    const size_t end = std::min(held.size(), begin + kMaxBatchEvents);
    // Written where they are held: a batch that fails stays for the next attempt.
    const std::span<const RecordEvent> batch(held.data() + begin, end - begin);
    status = store_.WriteBatch(batch, now_ms, end < held.size());
    PassNotice(store_.TakeNotice());
    if (status != RecordStatus::kRecording) break;
    written_ += std::count_if(batch.begin(), batch.end(), [](const RecordEvent& e) {
      return std::holds_alternative<RecordSample>(e);
    });
    begin = end;
    if (options_.on_commit) options_.on_commit(written_.load());
  } while (begin < held.size());
  held.erase(held.begin(), held.begin() + begin);
  status_ = status;
}

void Recorder::WriterThread() {
  LowerThreadPriority();
  pthread_setname_np(pthread_self(), "zl-record");
  using Clock = std::chrono::steady_clock;
  std::vector<RecordEvent> held;  // taken from the queue, not yet written
  std::vector<RecordEvent> taken;
  Clock::time_point retry_at = Clock::now();
  // The first pass opens the record.
  Clock::time_point last_write = Clock::now() - std::chrono::seconds(1);
  for (;;) {
    uint64_t flush_ticket = 0, clear_ticket = 0;
    bool stopping = false;
    {
      std::unique_lock lock(mu_);
      auto asked = [&] {
        return stopping_ || pending_.size() >= kWakeAt || flush_asked_ > flush_done_ ||
               clear_asked_ > clear_done_;
      };
      // With polling and every watch off and nothing left to write, the thread sleeps until it is
      // handed something (an idle program does not wake for the record), or until the last
      // intervals polled end and their summaries are due.
      const bool busy = !running_.empty() || !pending_.empty() || !held.empty() ||
                        IsPaused(status_.load()) || !store_.is_open();
      if (busy) {
        wake_.wait_for(lock, options_.commit_interval, asked);
      } else if (const auto due = store_.NextSummaryDueMs()) {
        const auto wait = std::chrono::milliseconds(std::max<int64_t>(*due - options_.clock(), 0));
        // Idle as well: what is handed over meanwhile (polling on again) wakes the writer, rather
        // than waiting with it for the summary.
        idle_ = true;
        wake_.wait_for(lock, std::max<std::chrono::milliseconds>(wait, options_.commit_interval),
                       [&] { return asked() || !pending_.empty(); });
        idle_ = false;
      } else {
        idle_ = true;
        wake_.wait(lock, [&] { return asked() || !pending_.empty(); });
        idle_ = false;
      }
      taken.swap(pending_);
      pending_samples_ = 0;
      flush_ticket = flush_asked_;
      clear_ticket = clear_asked_;
      stopping = stopping_;
    }
    const int64_t now_ms = options_.clock();
    if (clear_ticket > clear_done_) {
      held.clear();
      taken.clear();
      const RecordStatus status = store_.Clear(now_ms);
      status_ = status;
      PassNotice(store_.TakeNotice());
      std::lock_guard lock(mu_);
      clear_status_ = status;
      clear_done_ = clear_ticket;
      done_.notify_all();
    }
    // The vectors trade their buffers rather than moving every event from one to the other.
    if (held.empty())
      held.swap(taken);
    else
      held.insert(held.end(), std::make_move_iterator(taken.begin()),
                  std::make_move_iterator(taken.end()));
    taken.clear();
    // While paused, only the oldest samples beyond the bound go; marks and tests are kept.
    size_t samples = std::count_if(held.begin(), held.end(), [](const RecordEvent& e) {
      return std::holds_alternative<RecordSample>(e);
    });
    if (samples > options_.max_held) {
      size_t excess = samples - options_.max_held;
      dropped_ += excess;
      std::erase_if(held, [&](const RecordEvent& e) {
        if (excess == 0 || !std::holds_alternative<RecordSample>(e)) return false;
        --excess;
        return true;
      });
    }
    const auto now = Clock::now();
    const bool asked = flush_ticket > flush_done_ || stopping;
    const bool paused = IsPaused(status_.load()) && now < retry_at;
    // Writes when there is something to write, and once a second anyway while the polling
    // span is open (its end moves on) or the upkeep is due.
    const bool due = !held.empty() || now - last_write >= std::chrono::seconds(1);
    if ((asked || (!paused && due))) {
      Attempt(held, now_ms);
      last_write = now;
      if (IsPaused(status_.load())) retry_at = now + options_.retry_interval;
    }
    if (flush_ticket > flush_done_) {
      std::lock_guard lock(mu_);
      flush_done_ = flush_ticket;
      done_.notify_all();
    }
    if (stopping) break;
  }
  store_.Close(options_.clock());
  status_ = RecordStatus::kOff;
}

}  // namespace zl

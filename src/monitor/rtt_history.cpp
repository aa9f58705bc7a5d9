/*
 * Each series is shared by two lists: rows_ finds it by its present row, since_clear_ keeps it
 * after the row is gone. Add creates series and trims them by age, per row and in total; removing
 * a row only detaches its series, whose samples still count in total_ until they are dropped,
 * forgotten or cleared. Row insertions and removals must be reported before the next Add, or
 * samples land in another row's series.
 */
#include "monitor/rtt_history.h"

#include <algorithm>

namespace zl {

// Counts only the samples still kept, so the result can fall as old ones are trimmed.
size_t RowHistory::LostCount() const {
  return static_cast<size_t>(
      std::count_if(samples_.begin(), samples_.end(), [](const RttSample& s) { return s.lost; }));
}

void RttHistory::Add(int row, const std::string& address, const PollSample& sample) {
  if (row < 0) return;
  if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
  std::shared_ptr<RowHistory>& series = rows_[static_cast<size_t>(row)];
  // The former host's series stays in since_clear_; only this row's slot is freed for a new one.
  if (series && series->address_ != address) {
    Detach(series);
    series.reset();
  }
  if (!series) {
    if (since_clear_.size() >= kMaxSeries) {
      // The oldest row that has left the list makes room; the listed rows always keep theirs.
      auto gone = std::find_if(since_clear_.begin(), since_clear_.end(),
                               [](const auto& s) { return s->detached_; });
      if (gone == since_clear_.end()) return;
      Forget(std::shared_ptr<RowHistory>(*gone));
    }
    series = std::make_shared<RowHistory>(address, row);
    since_clear_.push_back(series);
  }

  RowHistory& h = *series;
  // Older than the span, counted from this sample, or beyond the row's share.
  const int64_t oldest_kept = sample.sample.steady_ms - kSpan.count();
  // Trimmed before the push, so >= leaves room for the new sample. A sample at 700000 ms keeps
  // those from 100000 ms on.
  while (!h.samples_.empty() &&
         (h.samples_.front().steady_ms < oldest_kept || h.samples_.size() >= kMaxSamplesPerRow)) {
    h.samples_.pop_front();
    --total_;
  }
  h.samples_.push_back(sample.sample);
  ++total_;
  h.figures_ = sample.figures;
  ++h.revision_;
  while (total_ > kMaxSamples) DropOldestSample();
}

void RttHistory::DropOldestSample() {
  RowHistory* oldest = nullptr;
  // Samples are appended in the order they arrive, so comparing the front of each series is
  // enough. Detached series give up samples too.
  for (const auto& s : since_clear_) {
    if (s->samples_.empty()) continue;
    if (!oldest || s->samples_.front().steady_ms < oldest->samples_.front().steady_ms)
      oldest = s.get();
  }
  if (!oldest) {
    // Ends the loop in Add, which runs until total_ is within its limit.
    total_ = 0;
    return;
  }
  oldest->samples_.pop_front();
  ++oldest->revision_;
  --total_;
}

std::shared_ptr<const RowHistory> RttHistory::Row(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return nullptr;
  return rows_[static_cast<size_t>(row)];
}

void RttHistory::Name(int row, const std::string& name) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size() || !rows_[static_cast<size_t>(row)])
    return;
  RowHistory& h = *rows_[static_cast<size_t>(row)];
  if (h.name_ == name) return;
  h.name_ = name;
  ++h.revision_;
}

void RttHistory::RowsInserted(int first, int count) {
  // rows_ reaches only as far as the highest row polled, so a change past its end has nothing to
  // shift.
  if (first < 0 || count <= 0 || static_cast<size_t>(first) >= rows_.size()) return;
  rows_.insert(rows_.begin() + first, static_cast<size_t>(count), nullptr);
}

void RttHistory::RowsRemoved(int first, int count) {
  if (first < 0 || count <= 0 || static_cast<size_t>(first) >= rows_.size()) return;
  auto begin = rows_.begin() + first;
  // A count past the end is cut to it: with 5 entries, removing 4 from row 3 takes rows 3 and 4.
  auto end = static_cast<size_t>(first) + static_cast<size_t>(count) >= rows_.size()
                 ? rows_.end()
                 : begin + count;
  for (auto it = begin; it != end; ++it)
    if (*it) Detach(*it);
  rows_.erase(begin, end);
}

void RttHistory::Clear() {
  // Covers the listed rows as well, since every series in rows_ is also in since_clear_.
  for (const auto& s : since_clear_) Detach(s);
  rows_.clear();
  since_clear_.clear();
  total_ = 0;
}

void RttHistory::Detach(const std::shared_ptr<RowHistory>& series) {
  if (series->detached_) return;
  series->detached_ = true;
  ++series->revision_;
}

void RttHistory::Forget(std::shared_ptr<RowHistory> series) {
  total_ -= series->samples_.size();
  std::erase(since_clear_, series);
}

std::vector<std::shared_ptr<const RowHistory>> RttHistory::SinceClear() const {
  std::vector<std::shared_ptr<const RowHistory>> out(since_clear_.begin(), since_clear_.end());
  // Series that began in the same row stay in the order they were created.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a->first_row() < b->first_row(); });
  return out;
}

}  // namespace zl

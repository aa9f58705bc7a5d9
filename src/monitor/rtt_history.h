// The recent round trips of each polled row, for the latency charts: what the polling engine
// measured, with when, for about the last ten minutes per row, in bounded memory. The list's own
// cells keep only running figures; this keeps their shape over time. It lives on the window's
// thread: the engine adds a sample in the same step that writes the row's cells, and the list's
// deletions reach it in the step that deletes the rows, so its row numbers always match.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/row_statistics.h"

namespace zl {

// One probe of a row: when it was sent, and its round trip or that it was lost.
struct RttSample {
  int64_t steady_ms = 0;  // monotonic: ages the history, unaffected by clock changes
  int64_t wall_ms = 0;    // milliseconds since 1970 (UTC): where the chart draws it
  uint32_t rtt_ms = 0;    // the round trip; 0 when lost
  bool lost = false;
};

// What the engine hands over after each probe: the sample and the row's figures as the cells
// now show them.
struct PollSample {
  RttSample sample;
  RowStatistics figures;
};

// The history of one row. Windows hold it by shared pointer, so a chart keeps its last picture
// after the row has left the list.
class RowHistory {
 public:
  RowHistory(std::string address, int first_row)
      : address_(std::move(address)), first_row_(first_row) {}

  const std::string& address() const { return address_; }
  // What the list called the row (host and hop), given by the window; empty until then.
  const std::string& name() const { return name_; }
  // The row it was polled in first: hops keep their trace order.
  int first_row() const { return first_row_; }
  const std::deque<RttSample>& samples() const { return samples_; }
  // The row's running figures as of its last sample (the list's, with the list's restart).
  const RowStatistics& figures() const { return figures_; }
  // Changes with every sample and when the row leaves the list: a chart redraws on a change.
  uint64_t revision() const { return revision_; }
  // The row was deleted or the list cleared: no more samples will come.
  bool detached() const { return detached_; }
  size_t LostCount() const;

 private:
  friend class RttHistory;
  std::string address_;
  std::string name_;
  int first_row_;
  std::deque<RttSample> samples_;
  RowStatistics figures_;
  uint64_t revision_ = 0;
  bool detached_ = false;
};

class RttHistory {
 public:
  // How far back a row's history reaches, counted from its newest sample, so that a stopped
  // row keeps its last ten minutes.
  static constexpr std::chrono::milliseconds kSpan = std::chrono::minutes(10);
  // Ten minutes of one probe every 150 ms: a single fast host polled with no pause.
  static constexpr size_t kMaxSamplesPerRow = 4096;
  // All rows together (a long list polled fast): about 6 MB at most.
  static constexpr size_t kMaxSamples = 1 << 18;
  // Rows that left the list but count for the chart of all hops, until the list is cleared.
  static constexpr size_t kMaxSeries = 4096;

  // A sample of list row `row`, probed at `address` (the row's address cell). A row whose address
  // differs from its history's is a new host in that place: its history starts anew.
  void Add(int row, const std::string& address, const PollSample& sample);

  // The history of list row `row`; null when the row has none.
  std::shared_ptr<const RowHistory> Row(int row) const;

  // Names the history of list row `row` (no effect on a row without one).
  void Name(int row, const std::string& name);

  // The list changed: rows inserted or removed at `first`, or every row gone.
  void RowsInserted(int first, int count);
  void RowsRemoved(int first, int count);
  void Clear();

  // Every row polled since the list was last cleared, deleted ones included, in list order:
  // after a trace, its hops, also those that a Link Test removed from the list.
  std::vector<std::shared_ptr<const RowHistory>> SinceClear() const;

  size_t TotalSamples() const { return total_; }

 private:
  void Detach(const std::shared_ptr<RowHistory>& series);
  void DropOldestSample();
  void Forget(std::shared_ptr<RowHistory> series);  // a copy: it may be the list's element

  std::vector<std::shared_ptr<RowHistory>> rows_;  // by list row; null for rows never polled
  std::vector<std::shared_ptr<RowHistory>> since_clear_;
  size_t total_ = 0;
};

}  // namespace zl

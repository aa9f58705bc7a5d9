// The polling control shared by the window, the polling thread and the link test.
#pragma once

#include <atomic>
#include <cstdint>

namespace zl {

struct PollState {
  std::atomic<int> state{0};        // 0 off, 1 on
  std::atomic<int> current_row{0};  // the row being polled; a marker while a stop is pending
  std::atomic<int> first_row{0};
  std::atomic<int> last_row{-1};  // -1: to the end of the list
  // Passes over the range that the polling thread has finished; it only grows. Lets a waiter
  // count whole passes when no row's own count can tell (a hop that is never probed).
  std::atomic<unsigned> passes{0};
  // The probes a row may have had before polling passes it over; 0: no end. Counted where the
  // probes are sent, so a run stops at exactly this many however fast the answers come back.
  std::atomic<uint32_t> probes_per_row{0};

  bool On() const { return state.load() != 0; }
  // Every caller sets the range before polling turns on, so no run inherits another's end.
  void SetRange(int first, int last, uint32_t probes_per_row_limit = 0) {
    first_row = first;
    last_row = last;
    probes_per_row = probes_per_row_limit;
  }
};

}  // namespace zl

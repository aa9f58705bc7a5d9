// The polling control shared by the window, the polling thread and the link test.
#pragma once

#include <atomic>

namespace zl {

struct PollState {
  std::atomic<int> state{0};        // 0 off, 1 on
  std::atomic<int> current_row{0};  // the row being polled; a marker while a stop is pending
  std::atomic<int> first_row{0};
  std::atomic<int> last_row{-1};  // -1: to the end of the list
  // Passes over the range that the polling thread has finished; it only grows. Lets a waiter
  // count whole passes when no row's own count can tell (a hop that is never probed).
  std::atomic<unsigned> passes{0};

  bool On() const { return state.load() != 0; }
  void SetRange(int first, int last) {
    first_row = first;
    last_row = last;
  }
};

}  // namespace zl

// Waits of the tests on what they mean: a condition, boundedly, with the test told when the
// bound ran out rather than going on as if the condition had come.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zl::test {

// Long enough for a loaded 2-core machine, short enough that a broken wait fails well inside
// the per-test time-out.
inline constexpr std::chrono::seconds kWaitLimit{10};

// Waits until `condition` holds; false when `limit` passed first. A test asserts the result:
//   ASSERT_TRUE(test::Until([&] { return done.load(); })) << "the worker never finished";
inline bool Until(const std::function<bool()>& condition,
                  std::chrono::steady_clock::duration limit = kWaitLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace zl::test

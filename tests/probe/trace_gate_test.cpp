#include "probe/trace_gate.h"

#include <gtest/gtest.h>

#include <thread>

namespace zl {
namespace {

TEST(TraceGateTest, RefusesOnceClosedAbortsTheRunningAndWaitsForTheirLastCall) {
  int wakes = 0;
  TraceGate gate([&] { ++wakes; });
  auto first = std::make_shared<TraceRequest>();
  auto second = std::make_shared<TraceRequest>();
  ASSERT_TRUE(gate.Admit(first));
  ASSERT_TRUE(gate.Admit(second));
  gate.Done(*first);
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(gate.Idle());

  gate.CloseAndAbort();
  EXPECT_TRUE(gate.Closed());
  EXPECT_FALSE(first->flags.load() & kTraceAbort);  // it had ended
  EXPECT_TRUE(second->flags.load() & kTraceAbort);
  EXPECT_FALSE(gate.Admit(std::make_shared<TraceRequest>()));

  // The last call comes from the worker's thread; the wait ends on it and not before.
  std::thread worker([&] { gate.Done(*second); });
  gate.WaitIdle();
  worker.join();
  EXPECT_TRUE(gate.Idle());
}

}  // namespace
}  // namespace zl

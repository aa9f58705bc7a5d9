// The table of echoes in flight on a socket: the sequences it hands out, its expiry at the
// deadline, and the echo SendEcho waits for among the asynchronous side's.
#include "platform/echo_in_flight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace zl {
namespace {

InFlightEcho Echo(uint64_t token, int64_t deadline, bool own = false) {
  InFlightEcho echo;
  echo.token = token;
  echo.deadline = deadline;
  echo.own = own;
  return echo;
}

TEST(EchoInFlight, FreeSequenceSkipsTakenOnesAcrossTheWrap) {
  EchoInFlight table;
  for (uint16_t taken : {65534, 65535, 0, 2}) table.Add(taken, Echo(taken, 0));
  std::atomic<uint16_t> counter{65534};
  // 65534, 65535 and 0 are taken: the counter wraps and 1 is the first free one; then 2 is
  // taken too, and 3 follows.
  EXPECT_EQ(table.FreeSequence(counter), 1);
  EXPECT_EQ(table.FreeSequence(counter), 3);
  EXPECT_EQ(counter.load(), 4);
}

TEST(EchoInFlight, ExpireEndsEchoesAtTheirDeadlineAndKeepsTheRest) {
  EchoInFlight table;
  EXPECT_EQ(table.NextDeadline(), -1);
  table.Add(7, Echo(1, 1000));
  table.Add(3, Echo(2, 2000));
  table.Add(9, Echo(3, 999));
  EXPECT_EQ(table.NextDeadline(), 999);

  std::vector<uint64_t> expired;
  table.Expire(1000, [&expired](const InFlightEcho& echo) { expired.push_back(echo.token); });
  // A deadline equal to now is past; the table's order is by sequence.
  EXPECT_EQ(expired, (std::vector<uint64_t>{1, 3}));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_NE(table.Find(3), table.end());
  EXPECT_EQ(table.Find(7), table.end());
  EXPECT_EQ(table.NextDeadline(), 2000);

  table.Expire(1999, [&expired](const InFlightEcho& echo) { expired.push_back(echo.token); });
  EXPECT_EQ(expired.size(), 2u);
  table.Expire(2000, [&expired](const InFlightEcho& echo) { expired.push_back(echo.token); });
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.NextDeadline(), -1);
}

TEST(EchoInFlight, FindOwnTellsSendEchosEchoFromTheAsynchronousSidesOfTheSameToken) {
  EchoInFlight table;
  table.Add(10, Echo(5, 0, false));
  table.Add(11, Echo(5, 0, true));
  table.Add(12, Echo(6, 0, true));
  auto own = table.FindOwn(5);
  ASSERT_NE(own, table.end());
  EXPECT_EQ(own->first, 11);
  table.Erase(own);
  EXPECT_EQ(table.FindOwn(5), table.end());
  EXPECT_NE(table.Find(10), table.end());
}

}  // namespace
}  // namespace zl

// The summary's packed jitter and bursts: what is packed unpacks to the same figures, at the
// ends of their ranges too, and bytes that are no such packing are refused whole.
#include "record/summary_row.h"

#include <gtest/gtest.h>

#include <string>

namespace zl {
namespace {

TEST(SummaryRowTest, PackedFiguresUnpackToTheSame) {
  struct Case {
    const char* name;
    Jitter jitter;
    LossBursts bursts;
  };
  const Case cases[] = {
      {"nothing lost", {9000, 9, 10, 1000, 10000}, {10, 0, 0, 0, 0}},
      {"first and last lost", {50, 1, 4, std::nullopt, std::nullopt}, {4, 1, 1, 1, 0}},
      {"wholly lost", {0, 0, 3, std::nullopt, std::nullopt}, {3, 3, 3, 3, 1}},
      {"round trips of 0 and the largest", {UINT32_MAX, 1, 2, 0, UINT32_MAX}, {2, 0, 0, 0, 0}},
      {"a sum past 32 bits",
       {uint64_t{1} << 40, 900'000, 900'001, 5, 7},
       {900'001, 0, 0, 70'000, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Jitter jitter;
    LossBursts bursts;
    ASSERT_TRUE(UnpackSummaryFigures(PackSummaryFigures(c.jitter, c.bursts), c.jitter.probes,
                                     &jitter, &bursts));
    EXPECT_EQ(jitter, c.jitter);
    EXPECT_EQ(bursts, c.bursts);
  }
}

TEST(SummaryRowTest, BytesThatAreNoPackingAreRefused) {
  const std::string good = PackSummaryFigures({5, 1, 2, 10, 15}, {2, 0, 0, 0, 0});
  ASSERT_EQ(good.size(), 8u);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"seven numbers", good.substr(0, 7)},
      {"a ninth", good + std::string(1, '\0')},
      {"a number cut short", good.substr(0, 7) + "\x80"},
      {"a number of eleven bytes", std::string(10, '\xFF') + "\x01" + good.substr(1)},
      {"a number past 64 bits", std::string(9, '\xFF') + "\x02" + good.substr(1)},
      // The first round trip plus one, 2^32 + 1: no round trip of 32 bits.
      {"a round trip past 32 bits",
       good.substr(0, 2) + std::string("\x81\x80\x80\x80\x10", 5) + good.substr(3)},
  };
  for (const auto& c : cases) {
    Jitter jitter{1, 1, 1, 1, 1};
    LossBursts bursts{1, 1, 1, 1, 1};
    EXPECT_FALSE(UnpackSummaryFigures(c.bytes, 2, &jitter, &bursts)) << c.name;
    EXPECT_EQ(jitter, (Jitter{1, 1, 1, 1, 1})) << c.name << ": nothing set";
    EXPECT_EQ(bursts, (LossBursts{1, 1, 1, 1, 1})) << c.name;
  }
}

}  // namespace
}  // namespace zl

// Jitter and loss bursts, alone and merged from adjacent stretches of time.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "core/jitter.h"
#include "core/loss_bursts.h"

namespace zl {
namespace {

using Probes = std::vector<std::optional<uint32_t>>;
// An empty optional marks a lost probe, which leaves 0 free as a real round trip.
constexpr std::nullopt_t kLost = std::nullopt;

Jitter JitterOf(const Probes& probes) {
  Jitter j;
  for (const auto& p : probes) j.Add(p);
  return j;
}

// LossBursts takes loss flags, the reverse of has_value(), and needs the probes in order of time,
// since runs are made of neighbours.
LossBursts BurstsOf(const Probes& probes) {
  LossBursts b;
  for (const auto& p : probes) b.Add(!p.has_value());
  return b;
}

TEST(LinkFiguresTest, JitterAndBurstsOfOneStretch) {
  struct Case {
    const char* name;
    Probes probes;
    // The sum holds absolute differences between neighbouring answered probes: 100, 300, 200, 200
    // gives 200 + 100 + 0 = 300 over 3 pairs.
    uint64_t sum_us, pairs;
    // Leading and trailing are the lengths of the lost runs touching each end, and both equal the
    // whole length when nothing answered. A run of one counts for them and for longest, but not as
    // a burst.
    uint64_t longest, bursts, leading, trailing;
  };
  const Case cases[] = {
      {"nothing", {}, 0, 0, 0, 0, 0, 0},
      {"one reply: no pair", {500}, 0, 0, 0, 0, 0, 0},
      {"up and down count alike", {100, 300, 200, 200}, 300, 3, 0, 0, 0, 0},
      {"a loss breaks the chain", {100, kLost, 400, 450}, 50, 1, 1, 0, 0, 0},
      {"one lost probe is no burst", {kLost, 10, kLost, 20, kLost}, 0, 0, 1, 0, 1, 1},
      {"runs of two and three", {10, kLost, kLost, 20, 30, kLost, kLost, kLost}, 10, 1, 3, 2, 0, 3},
      {"wholly lost", {kLost, kLost, kLost, kLost}, 0, 0, 4, 1, 4, 4},
      {"round trips far apart do not wrap", {0, 4'000'000'000u, 0}, 8'000'000'000u, 2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Jitter j = JitterOf(c.probes);
    EXPECT_EQ(j.sum_us, c.sum_us);
    EXPECT_EQ(j.pairs, c.pairs);
    EXPECT_EQ(j.probes, c.probes.size());
    if (c.pairs == 0) {
      EXPECT_FALSE(j.MeanUs());
    } else {
      EXPECT_DOUBLE_EQ(*j.MeanUs(), double(c.sum_us) / double(c.pairs));
      // Half the divisor is added before the integer division, so a half rounds up.
      EXPECT_EQ(*j.RoundedMeanUs(), (c.sum_us + c.pairs / 2) / c.pairs);
    }
    const LossBursts b = BurstsOf(c.probes);
    EXPECT_EQ(b.longest, c.longest);
    EXPECT_EQ(b.bursts, c.bursts);
    EXPECT_EQ(b.leading, c.leading);
    EXPECT_EQ(b.trailing, c.trailing);
    // An empty stretch has leading 0 and size 0, which would match; the first condition keeps it
    // from counting as wholly lost.
    EXPECT_EQ(b.all_lost(), !c.probes.empty() && c.leading == c.probes.size());
  }
}

TEST(LinkFiguresTest, MergingAtTheSeamJoinsWhatCrossesIt) {
  struct Case {
    const char* name;
    Probes a, b;
  };
  const Case cases[] = {
      {"a pair across the seam", {100, 200}, {250, 260}},
      {"a lost probe on the seam's left", {100, kLost}, {250}},
      {"a lost probe on the seam's right", {100}, {kLost, 250}},
      {"one lost each side make a burst", {100, kLost}, {kLost, 250}},
      {"a burst runs through a wholly lost stretch", {100, kLost}, {kLost, kLost}},
      {"wholly lost on both sides", {kLost}, {kLost, kLost}},
      {"bursts at both ends of each", {kLost, kLost, 5, kLost, kLost}, {kLost, kLost, 7, kLost}},
      {"an empty left", {}, {kLost, 3}},
      {"an empty right", {kLost, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two parts counted in one go are the yardstick. For {100, 200} and {250, 260} that is 100
    // + 50 + 10 = 160 over 3 pairs, and the 50 exists in neither half alone.
    Probes whole = c.a;
    whole.insert(whole.end(), c.b.begin(), c.b.end());
    EXPECT_EQ(MergeJitter(JitterOf(c.a), JitterOf(c.b)), JitterOf(whole));
    EXPECT_EQ(MergeLossBursts(BurstsOf(c.a), BurstsOf(c.b)), BurstsOf(whole));
  }
}

// Any sequence cut into any adjacent pieces: the pieces merged in order give the figures of the
// whole. Runs of loss are made long and frequent so that seams fall inside them often.
TEST(LinkFiguresTest, MergedPiecesEqualTheWholeForRandomSequences) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 2000; ++round) {
    const int length = std::uniform_int_distribution<int>(0, 40)(rng);
    const double loss = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    Probes probes;
    bool lost = false;
    for (int i = 0; i < length; ++i) {
      // Loss comes in runs: the state flips now and then rather than every probe afresh.
      if (std::bernoulli_distribution(0.4)(rng)) lost = std::bernoulli_distribution(loss)(rng);
      probes.push_back(
          lost ? std::nullopt
               : std::optional<uint32_t>(std::uniform_int_distribution<uint32_t>(0, 200'000)(rng)));
    }
    Jitter jitter;
    LossBursts bursts;
    size_t at = 0;
    // The second condition lets an empty sequence in once, to merge an empty piece before the
    // break below. A piece of length 0 in a longer sequence leaves the position alone and draws
    // again, so merging with an empty side is tried too.
    while (at < probes.size() || jitter.probes == 0) {
      const size_t piece = std::uniform_int_distribution<size_t>(0, 6)(rng);
      const Probes part(probes.begin() + at, probes.begin() + std::min(probes.size(), at + piece));
      jitter.Merge(JitterOf(part));
      bursts.Merge(BurstsOf(part));
      // Adding the clamped size keeps the next begin() + at inside the vector: at 8 of 10, a drawn
      // piece of 5 adds 2.
      at += part.size();
      if (probes.empty()) break;
    }
    SCOPED_TRACE(round);
    ASSERT_EQ(jitter, JitterOf(probes));
    ASSERT_EQ(bursts, BurstsOf(probes));
  }
}

}  // namespace
}  // namespace zl

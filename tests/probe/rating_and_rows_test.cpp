/*
 * Checks the parts that a result row is built from, called directly and without an echo service. A
 * round trip, with or without loss, becomes a rating from 0 (excellent) to 7 (unresponsive), and
 * PingRow and HopRow carry an EchoResult and its rating into a row. The last two tests cover the
 * combo box: which host its text names, and how an entry moves to the top.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "core/host_combo.h"
#include "probe/rating_scale.h"
#include "probe/result_row.h"
#include "support/fakes.h"

namespace zl {
namespace {

// The cases sit on both sides of the band edges: 199 rates 0 and 200 rates 1, 650 rates 5 and 651
// rates 6. A time of 0 counts as no answer, as do 65535 and the largest value.
TEST(RateResponse, BandsAndNoAnswer) {
  const struct {
    uint32_t ms;
    int rating;
  } cases[] = {{0, 7},   {1, 0},   {199, 0},   {200, 1},   {250, 1},        {251, 2},
               {350, 2}, {351, 3}, {450, 3},   {451, 4},   {550, 4},        {551, 5},
               {650, 5}, {651, 6}, {65534, 6}, {65535, 7}, {4294967295u, 7}};
  for (const auto& c : cases) EXPECT_EQ(RateResponse(c.ms), c.rating) << c.ms;
}

// Loss weighs in as polling weighs it: 1 % lost adds 10 ms (9 where single precision rounds
// 0.01 down), all lost or none sent is no answer; a long round trip cannot wrap the score.
TEST(RateWithLoss, EachPercentLostWeighsTenMilliseconds) {
  // 190 ms with 1 % lost scores 190 + 9 = 199 and stays at 0, while 191 reaches 200 and rates 1.
  // One lost of four adds 250, so 25 ms becomes 275, rating 2. With the largest time, a 32-bit sum
  // would wrap to 99 and rate 0. More lost than sent counts as all lost.
  const struct {
    uint32_t ms;
    uint64_t sent, lost;
    int rating;
  } cases[] = {
      {25, 100, 0, 0},        {60, 1000, 72, 0}, {130, 1000, 72, 1}, {150, 100, 7, 1},
      {190, 100, 1, 0},       {191, 100, 1, 1},  {25, 4, 1, 2},      {1, 100, 99, 6},
      {30, 10, 10, 7},        {30, 0, 0, 7},     {30, 5, 9, 7},      {4294967295u, 10, 1, 7},
      {25, 1ull << 40, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RateWithLoss(c.ms, c.sent, c.lost), c.rating)
        << c.ms << " " << c.lost << "/" << c.sent;
}

TEST(RatingName, NameBeforeTildeAndEmptyRemark) {
  EXPECT_EQ(RatingName(0), "excellent");
  EXPECT_EQ(RatingName(3), "below average");
  EXPECT_EQ(RatingRemark(3), "");
  EXPECT_EQ(RatingName(6), "extremely poor");
  EXPECT_EQ(RatingName(7), "unresponsive");
  EXPECT_NE(RatingRemark(7), "");
  // 8 is one past the last rating and gives an empty name.
  EXPECT_EQ(RatingName(8), "");
}

TEST(ProbeRows, APingsAndAHopsRowCarryTheirAnswer) {
  EchoResult answer;
  // FromV4 takes network byte order, hence htonl.
  answer.address = IpAddress::FromV4(htonl(0xC6336407));  // 198.51.100.7
  answer.rtt_ms = 5;
  answer.has_name = false;
  answer.host_name = "ignored.example";
  const ListedRow ping = PingRow(answer);
  EXPECT_EQ(ping.kind, RowKind::kPing);
  EXPECT_EQ(ping.host_name, kUnknownHost);  // a ping names the host only with has_name
  EXPECT_EQ(ping.address, "198.51.100.7");
  EXPECT_EQ(ping.last_rtt_ms, 5u);
  EXPECT_EQ(ping.rating, 0);
  EXPECT_EQ(ping.polls, RowStatistics{});
  // has_name is still false from above, so the hop's row shows that its name is used without the
  // flag.
  answer.hop = 9;
  answer.rtt_ms = 0;  // a hop that never answered
  const ListedRow hop = HopRow(answer);
  EXPECT_EQ(hop.kind, RowKind::kHop);
  EXPECT_EQ(hop.host_name, "ignored.example");  // a hop's name is shown whenever it has one
  EXPECT_EQ(hop.hop, 9u);
  EXPECT_EQ(hop.last_rtt_ms, 0u);
  EXPECT_EQ(hop.rating, kRatingNoAnswer);
}

// The host runs from the first opening parenthesis to the next closing one, or to the end if none
// follows. Text without parentheses is taken whole.
TEST(HostNameFromText, ParenthesesRules) {
  const struct {
    const char* text;
    const char* host;
  } cases[] = {
      {"Iron Coast (ironcoast.morvane.example)", "ironcoast.morvane.example"},
      {"Label (open.example", "open.example"},
      {"(only.example)", "only.example"},
      {"plain.example", "plain.example"},
      {"", ""},
      {"a (b) (c)", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(HostNameFromText(c.text), c.host) << c.text;
}

TEST(PromoteHostEntry, MovesToTopKeepingItemDataAndTypedCase) {
  test::FakeHostCombo combo;
  combo.Add("Iron Coast (ic.example)", ServerItemData(-5));
  combo.Add("mine.example", 0);
  // The match ignores case: the entry keeps its data but takes the typed spelling, and the count
  // stays at 2.
  PromoteHostEntry(combo, "iron coast (IC.example)");
  auto entries = combo.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "iron coast (IC.example)");
  EXPECT_EQ(entries[0].data, ServerItemData(-5));
  EXPECT_EQ(combo.CurrentSelection(), 0);
  // An unknown text is added on top with item data 0, so the count grows to 3.
  PromoteHostEntry(combo, "new.example");
  entries = combo.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, "new.example");
  EXPECT_EQ(entries[0].data, 0u);
  EXPECT_EQ(combo.EditText(), "new.example");
}

}  // namespace
}  // namespace zl

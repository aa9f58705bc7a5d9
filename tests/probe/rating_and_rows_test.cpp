#include <gtest/gtest.h>

#include "core/host_combo.h"
#include "probe/rating_scale.h"
#include "probe/result_row.h"
#include "support/fakes.h"

namespace zl {
namespace {

TEST(RateResponse, BandsAndNoAnswer) {
  const struct {
    uint32_t ms;
    int rating;
  } cases[] = {{0, 7},   {1, 0},   {199, 0},   {200, 1},   {250, 1},        {251, 2},
               {350, 2}, {351, 3}, {450, 3},   {451, 4},   {550, 4},        {551, 5},
               {650, 5}, {651, 6}, {65534, 6}, {65535, 7}, {4294967295u, 7}};
  for (const auto& c : cases) EXPECT_EQ(RateResponse(c.ms), c.rating) << c.ms;
}

TEST(RatingName, NameBeforeTildeAndEmptyRemark) {
  EXPECT_EQ(RatingName(0), "excellent");
  EXPECT_EQ(RatingName(3), "below average");
  EXPECT_EQ(RatingRemark(3), "");
  EXPECT_EQ(RatingName(6), "extremely poor");
  EXPECT_EQ(RatingName(7), "unresponsive");
  EXPECT_NE(RatingRemark(7), "");
  EXPECT_EQ(RatingName(8), "");
}

TEST(AddResultRow, SplitsAtTabsIntoColumns) {
  const struct {
    const char* text;
    std::vector<std::string> cells;
  } cases[] = {
      {"host \t192.0.2.1 \t \t12ms", {"host ", "192.0.2.1 ", " ", "12ms"}},
      {"\t\tlead\tx", {"lead", "x"}},
      {"a\t\tb\t", {"a", "b"}},  // a run of tabs is one separator: later cells move left
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitRowText(c.text), c.cells) << c.text;
  }
  test::FakeResultList list;
  AddResultRow(list, "name \t198.51.100.7 \t \t5ms", 0);
  AddResultRow(list, "dns \t203.0.113.9 ", kNoImage);
  auto rows = list.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cells[kColHostName], "name ");
  EXPECT_EQ(rows[0].cells[kColHop], " ");
  EXPECT_EQ(rows[0].cells[kColPingTime], "5ms");
  EXPECT_EQ(rows[0].cells[kColPingAvg], "");
  EXPECT_EQ(rows[0].image, 0);
  EXPECT_EQ(rows[0].data, 0u);
  EXPECT_EQ(rows[1].image, kNoImage);
  EXPECT_EQ(rows[1].cells[kColAddress], "203.0.113.9 ");
}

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
  PromoteHostEntry(combo, "iron coast (IC.example)");
  auto entries = combo.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "iron coast (IC.example)");
  EXPECT_EQ(entries[0].data, ServerItemData(-5));
  EXPECT_EQ(combo.CurrentSelection(), 0);
  PromoteHostEntry(combo, "new.example");
  entries = combo.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, "new.example");
  EXPECT_EQ(entries[0].data, 0u);
  EXPECT_EQ(combo.EditText(), "new.example");
}

}  // namespace
}  // namespace zl

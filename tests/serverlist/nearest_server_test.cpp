/*
 * Runs SelectNearestServer over small fake host lists and checks that the index it returns also
 * becomes the combo's selection, for time zones all round the circle.
 */
#include "serverlist/nearest_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace zl {
namespace {

TEST(SelectNearestServer, TimeZoneCircle) {
  const struct {
    const char* name;
    // Minutes to add to local time to get UTC, so 420 is UTC-7; -6 and -8 are both one hour off,
    // and index 2 wins.
    long bias;
    std::vector<int> offsets;  // 0 stands for a user host
    int expected;
  } cases[] = {
      {"UTC-7: two at one hour, the lowest in the list wins", 420, {-5, -6, -8}, 2},
      {"UTC+12 and -12 are neighbours", -720, {-12}, 0},
      {"India counts as +5", -330, {3, 5, 8}, 1},
      {"only offset-0 entries and user hosts", 0, {0, 0}, -1},
      {"UTC+13 is placed at +12", -780, {-12, 9}, 0},
      {"UTC+14 does not hang", -840, {11}, 0},
      {"exact match", 300, {-4, -5, -6}, 1},
  };
  for (const auto& c : cases) {
    test::FakeHostCombo combo;
    for (int o : c.offsets) combo.Add("s" + std::to_string(o), o ? ServerItemData(o) : 0);
    EXPECT_EQ(SelectNearestServer(combo, c.bias), c.expected) << c.name;
    EXPECT_EQ(combo.CurrentSelection(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zl

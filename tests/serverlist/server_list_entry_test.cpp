// Reading the list service's reply: line splitting and one server line.
#include "serverlist/server_list_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

struct LineCase {
  const char* line;
  bool is_entry;
  const char* name;
  int offset;
};

TEST(ParseServerLineTest, ReadsNameAndZone) {
  const LineCase cases[] = {
      {"Iron Coast 5: up for 3h 12m 5s 140u", true, "Iron Coast", -5},
      {"Mt. Ashen's Reach 8: up", true, "Mt. Ashen's Reach", -8},
      {"Solo: up", true, "Solo", 0},
      {"Ember Vale -1: up", true, "Ember Vale", 1},
      {"Ember Vale +3: down", true, "Ember Vale", -3},
      {"Gale 12x: maintenance", true, "Gale", -12},  // digits up to the first non-digit
      {"Gale Point: up", true, "Gale", 0},           // no number after the last blank
      {"Trailing 5 : up", true, "Trailing 5", 0},
      {": up", true, "", 0},
      {"Huge 99999999999999: up", true, "Huge", -32768},  // saturates, never overflows
      {"no colon here", false, "", 0},
      {"", false, "", 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    ServerListEntry entry{"stale", 7};
    EXPECT_EQ(ParseServerLine(c.line, &entry), c.is_entry);
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.zoneOffset, c.offset);
  }
}

TEST(ParseServerLineTest, LongHeadIsCutTo63CharactersBeforeTheZoneIsRead) {
  ServerListEntry entry;
  // The zone number lies beyond the cut, so the cut head has no blank and no zone.
  ASSERT_TRUE(ParseServerLine(std::string(70, 'a') + " 5: up", &entry));
  EXPECT_EQ(entry.name, std::string(63, 'a'));
  EXPECT_EQ(entry.zoneOffset, 0);

  ASSERT_TRUE(
      ParseServerLine(std::string(40, 'b') + " " + std::string(30, 'c') + " 2: up", &entry));
  EXPECT_EQ(entry.name, std::string(40, 'b'));
  EXPECT_EQ(entry.zoneOffset, 0);  // "ccc..." holds no digits
}

struct SplitCase {
  const char* name;
  std::string reply;
  std::vector<std::string> lines;
};

TEST(SplitReplyLinesTest, CrAndCrLfEndLinesLoneLfDoesNot) {
  const SplitCase cases[] = {
      {"crlf", "A 1: up\r\nB 2: up\r\n", {"A 1: up", "B 2: up"}},
      {"lone cr", "A 1: up\rB 2: up\r", {"A 1: up", "B 2: up"}},
      {"lf only is one line", "A 1: up\nB 2: up\n", {"A 1: up\nB 2: up\n"}},
      {"runs of cr", "A\r\r\rB", {"A", "B"}},
      {"only one lf is dropped", "A\r\n\nB", {"A", "\nB"}},
      {"last line unended", "A\r\nB 3: u", {"A", "B 3: u"}},
      {"ends at nul", std::string("A\r\nB\0C\r\n", 8), {"A", "B"}},
      {"empty", "", {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitReplyLines(c.reply), c.lines);
  }
}

}  // namespace
}  // namespace zl

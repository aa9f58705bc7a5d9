// Building SERVER.CFG from a list service reply.
#include "serverlist/server_file.h"

#include <gtest/gtest.h>

#include <string>

namespace zl {
namespace {

// Follows the host part, which is the name in lower case without its blanks, dots and apostrophes:
// "Mt. Ashen's Reach" gives mtashensreach.morvane.example.
constexpr char kSuffix[] = ".morvane.example";

// The zone changes sign between the reply and the file: "5" in the line is written as -5 and "-1"
// as 1, while a line without a number gets 0. The status after the colon leaves no trace in the
// value.
TEST(ServerFileValueTest, NameHostAndOffset) {
  struct Case {
    const char* line;
    const char* value;
  } const cases[] = {
      {"Iron Coast 5: up for 3h 12m 5s 140u", "Iron Coast (ironcoast.morvane.example),-5"},
      {"Mt. Ashen's Reach 8: up", "Mt. Ashen's Reach (mtashensreach.morvane.example),-8"},
      {"Solo: up", "Solo (solo.morvane.example),0"},
      {"Ember Vale -1: down", "Ember Vale (embervale.morvane.example),1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ServerListEntry entry;
    // A line that does not parse ends the test here, as there would be no entry to compare below.
    ASSERT_TRUE(ParseServerLine(c.line, &entry));
    EXPECT_EQ(ServerFileValue(entry, kSuffix), c.value);
  }
}

// Keys count the accepted entries, not the reply's lines: with a skipped line between them, Iron
// Coast gets 0 and Solo gets 1. The section header is written even when no entry follows it.
TEST(BuildServerFileTextTest, WholeFile) {
  struct Case {
    const char* name;
    std::string reply;
    int entries;
    // Compared byte for byte, line ends included. The value with a leading blank stands in quotes,
    // because a profile reader trims the blanks around an unquoted value.
    std::string contents;
  } const cases[] = {
      {"keys without gaps, lines without colon skipped",
       "Iron Coast 5: up for 3h 12m 5s 140u\r\nnothing here\r\nSolo: down\r\n", 2,
       "[GameServers]\r\n0=Iron Coast (ironcoast.morvane.example),-5\r\n"
       "1=Solo (solo.morvane.example),0\r\n"},
      {"lf only is one line", "Iron Coast 5: up\nSolo: up\n", 1,
       "[GameServers]\r\n0=Iron Coast (ironcoast.morvane.example),-5\r\n"},
      {"cut last line with colon", "Solo: up\r\nEmber Vale -1:", 2,
       "[GameServers]\r\n0=Solo (solo.morvane.example),0\r\n"
       "1=Ember Vale (embervale.morvane.example),1\r\n"},
      {"name with a stray lf is skipped", "junk\n[Hosts] 1: up\r\nSolo: up\r\n", 1,
       "[GameServers]\r\n0=Solo (solo.morvane.example),0\r\n"},
      {"no line with a colon", "welcome\r\n", 0, "[GameServers]\r\n"},
      // A comma would end the entry's text and lose the zone; parentheses would make the host
      // read from the entry some other text; neither takes a key number.
      {"names that break the entry form are skipped",
       "Ember Vale, North 5: up\r\nIron Coast (EU) 1: up\r\nOpen( 2: up\r\nShut) 3: up\r\n"
       "Solo: up\r\n",
       1, "[GameServers]\r\n0=Solo (solo.morvane.example),0\r\n"},
      {"control characters are skipped", "Tab\tVale 5: up\r\nDel\x7f 1: up\r\nSolo: up\r\n", 1,
       "[GameServers]\r\n0=Solo (solo.morvane.example),0\r\n"},
      {"a name with a leading blank keeps it", " Lead 4: up\r\n", 1,
       "[GameServers]\r\n0=\" Lead (lead.morvane.example),-4\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerFileText file = BuildServerFileText(c.reply, kSuffix);
    EXPECT_EQ(file.entries, c.entries);
    EXPECT_EQ(file.contents, c.contents);
  }
}

}  // namespace
}  // namespace zl

// The route watch's texts for a terminal: the table's columns, a load-balanced hop's lines, a
// silent hop, names from outside escaped, every line cut at the width at a character's end.
#include "report/watch_table.h"

#include <gtest/gtest.h>

#include "platform/utf8_text.h"
#include "support/fakes.h"

namespace zl::test {
namespace {

// Checks the text of the route watch by building one made snapshot, rendering it at several widths
// and looking at the result line by line. ThreeHops gives the snapshot, WatchTableText renders it,
// and LinesOf splits the text so that a check can name a line by its index. The first test pins
// columns and figures at width 0, where nothing is cut, and the second repeats the rendering at
// real widths with hostile names. The line for a single round comes from WatchRoundLine and needs
// no snapshot.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Times are in microseconds, the third and fourth half a millisecond either side of the first two:
// Rtt(15, 30) gives 30000, 30000, 29500 and 30500. `ms` must be at least 1, since the subtraction
// is unsigned and would wrap at 0.
RttFigures Rtt(uint32_t answered, uint32_t ms) {
  return {answered, ms * 1000, ms * 1000, ms * 1000 - 500, ms * 1000 + 500, 250};
}

RouteSnapshot ThreeHops() {
  RouteSnapshot s;
  s.status = WatchStatus::kRunning;
  // Holds the terminal sequence that sets a window title, ended by a bell, so an unescaped host
  // would act on the terminal.
  s.host = "game\x1b]0;owned\x07.example";
  s.destination = Ip("203.0.113.10");
  s.started_ms = 1'800'000'000'000;
  s.rounds = 20;
  s.route_length = 3;
  s.reached = true;
  s.loss_begins_hop = 3;
  HopFigures one;
  one.hop = 1;
  one.since_start = {20, 0};
  one.rtt = Rtt(20, 1);
  // The two addresses share the hop's 20 answers, 12 and 8.
  one.addresses = {{Ip("198.51.100.1"), "gw.example", Rtt(12, 1), 0},
                   {Ip("198.51.100.101"), "gw-b.example", Rtt(8, 2), 0}};
  HopFigures two;
  two.hop = 2;
  // All 20 lost; the round trips and addresses stay at their defaults, which is what makes the hop
  // silent.
  two.since_start = {20, 20};
  HopFigures three;
  three.hop = 3;
  three.since_start = {20, 5};
  three.rtt = Rtt(15, 30);
  // Ten two-byte letters and a control character from a reverse name.
  three.addresses = {{Ip("203.0.113.10"),
                      "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
                      "\xa9\xc3\xa9\xc3\xa9\xc3\xa9\x1b[2J.example",
                      Rtt(15, 30), 0}};
  s.hops = {one, two, three};
  return s;
}

TEST(WatchTableTest, TableHasAHopPerLineAndEachAddressOfABalancedHop) {
  const std::vector<std::string> lines = LinesOf(WatchTableText(ThreeHops(), 0));
  // Two heading lines, then four for the hops (two for hop 1, one each for hops 2 and 3), then the
  // state line.
  ASSERT_EQ(lines.size(), 2u + 4u + 1u);
  EXPECT_NE(lines[0].find("20 rounds"), std::string::npos);
  EXPECT_NE(lines[1].find("Loss%"), std::string::npos);
  EXPECT_NE(lines[1].find("Jitter"), std::string::npos);
  // Hop 1: its loss on the first line, each address with its own figures.
  EXPECT_EQ(lines[2].rfind("  1  198.51.100.1 ", 0), 0u) << lines[2];
  // The blanks are part of the check, so changing a column's width fails here.
  EXPECT_NE(lines[2].find("0.0     20"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].rfind("     198.51.100.101", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find("2.0"), std::string::npos) << lines[3];
  // Hop 2 never answered: no figures to show.
  EXPECT_NE(lines[4].find("(no answer)"), std::string::npos);
  EXPECT_NE(lines[4].find("100.0"), std::string::npos);
  EXPECT_NE(lines[4].find(" -"), std::string::npos);
  // Hop 3 lost 5 of 20.
  EXPECT_NE(lines[5].find("25.0"), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find("loss begins at hop 3"), std::string::npos);
}

TEST(WatchTableTest, NamesFromOutsideAreEscapedAndLinesCutAtCharacters) {
  // 47, 48 and 49 are neighbours on purpose: if a cut counted in bytes fell among the two-byte
  // letters, one of two adjacent widths would split a letter and IsUtf8 would fail.
  for (size_t width : {20u, 47u, 48u, 49u, 60u, 80u, 200u}) {
    const std::string text = WatchTableText(ThreeHops(), width);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << width;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << width;
    EXPECT_TRUE(IsUtf8(text)) << width;
    for (const std::string& line : LinesOf(text)) {
      EXPECT_LE(Utf8Characters(line), width) << width << ": " << line;
    }
  }
  // The loop would also pass if control characters were simply dropped; at 200 the names fit, so
  // their escaped form can be seen.
  const std::string wide = WatchTableText(ThreeHops(), 200);
  EXPECT_NE(wide.find("\\x1B]0;owned\\x07"), std::string::npos);
  EXPECT_NE(wide.find("\\x1B[2J"), std::string::npos);
}

TEST(WatchTableTest, RoundLineGivesEachHopsAnswerOrAStar) {
  RouteRound round;
  round.number = 7;
  round.sent_ms = 1'800'000'000'000;
  // Microseconds become milliseconds with one decimal: 1500 is 1.5, and 31250, exactly halfway, is
  // expected as 31.2, not 31.3. The probe without a time becomes the star.
  round.probes = {{1, 0, Ip("198.51.100.1"), 1500, 11013, false},
                  {2, 0, {}, std::nullopt, 11010, false},
                  {3, 0, Ip("203.0.113.10"), 31250, 0, false}};
  EXPECT_EQ(WatchRoundLine(round),
            "2027-01-15 08:00:00Z round 7:  1 198.51.100.1 1.5  2 *  3 203.0.113.10 31.2\n");
}

}  // namespace
}  // namespace zl::test

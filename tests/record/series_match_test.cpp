#include "record/series_match.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

// Runs laid out in time, and the lane each gets: one after another share lane 0; one that
// begins before another has ended takes the lowest lane free then; the parts of one run (its
// rows) count as one from its first probe to its last.
TEST(SeriesMatchTest, RunsRecordingSideBySideGetLanesOfTheirOwn) {
  const struct {
    const char* what;
    std::vector<RunExtent> runs;
    std::vector<int> lanes;
  } cases[] = {
      {"one run", {{7, 0, 100}}, {0}},
      {"one after another", {{1, 0, 100}, {2, 101, 200}, {3, 300, 400}}, {0, 0, 0}},
      {"side by side", {{1, 0, 100}, {2, 50, 150}}, {0, 1}},
      {"meeting on one millisecond", {{1, 0, 100}, {2, 100, 150}}, {0, 1}},
      {"listed late but begun first", {{2, 50, 150}, {1, 0, 100}}, {1, 0}},
      {"a lane freed is taken again",
       {{1, 0, 100}, {2, 50, 300}, {3, 150, 200}, {4, 250, 400}},
       {0, 1, 0, 0}},
      {"three at once", {{1, 0, 100}, {2, 10, 100}, {3, 20, 100}}, {0, 1, 2}},
      {"a run's rows joined", {{1, 0, 10}, {2, 50, 60}, {1, 90, 100}}, {0, 1, 0}},
      {"version 1's rows are one run", {{0, 0, 10}, {0, 500, 600}, {5, 20, 30}}, {0, 0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(AssignLanes(c.runs), c.lanes) << c.what;
}

TEST(SeriesMatchTest, NamesCompareInEitherCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(SameRecordName("GS1.Servers.ZLAB.example", "gs1.servers.zlab.example"));
  EXPECT_FALSE(SameRecordName("gs1.servers", "gs1.servers."));
  EXPECT_FALSE(SameRecordName("\xC3\x89", "\xC3\xA9")) << "only ASCII letters fold";
  EXPECT_FALSE(SameRecordName("[", "{")) << "not letters: 0x5B and 0x7B differ by the case bit";
  EXPECT_EQ(EntryLabel("Iron Coast (ironcoast.morvane.example)"), "Iron Coast");
  EXPECT_EQ(EntryLabel("(only.example)"), "");
  EXPECT_EQ(EntryLabel("plain.example"), "");
  EXPECT_EQ(RecorderName(0), "recorder 1");
  EXPECT_EQ(RecorderName(1), "recorder 2");
}

}  // namespace
}  // namespace zl

/*
 * Checks the two line end conversions in the order they are chained: CRs are inserted first, and
 * the display form is made from that result.
 */
#include "hostinfo/line_ends.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

struct LineCase {
  std::string text;
  std::string converted;  // CR before every LF
  std::string shown;      // what the view gets
};

class LineEndsTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineEndsTest, ConvertsAndShows) {
  EXPECT_EQ(InsertCrBeforeLf(GetParam().text), GetParam().converted);
  EXPECT_EQ(LinesForDisplay(InsertCrBeforeLf(GetParam().text)), GetParam().shown);
}

// A CR already before an LF is not recognised, so "a\r\nb" gains a second one; the display form
// drops them all, lone ones too. The text with a NUL is built with its length, since a plain
// literal would stop at "nul".
INSTANTIATE_TEST_SUITE_P(Texts, LineEndsTest,
                         ::testing::Values(LineCase{"", "", ""},
                                           LineCase{"no line end", "no line end", "no line end"},
                                           LineCase{"a\nb\n", "a\r\nb\r\n", "a\nb\n"},
                                           LineCase{"a\r\nb", "a\r\r\nb", "a\nb"},
                                           LineCase{"\n\n", "\r\n\r\n", "\n\n"},
                                           LineCase{"lone\rcr", "lone\rcr", "lonecr"},
                                           LineCase{std::string("nul\0x\n", 6),
                                                    std::string("nul\0x\r\n", 7), "nulx\n"}));

// 32766 line ends become 65532 characters.
TEST(LineEndsTest, AFullBufferOfLineEndsGrowsInsteadOfBeingCut) {
  const std::string answer(32766, '\n');
  const std::string converted = InsertCrBeforeLf(answer);
  ASSERT_EQ(converted.size(), 2 * answer.size());
  EXPECT_EQ(converted.substr(converted.size() - 2), "\r\n");
}

}  // namespace
}  // namespace zl

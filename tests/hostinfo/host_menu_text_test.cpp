/*
 * Checks which text a result row's two cells give as the host, and the wording of the menu items
 * built from a host or a polling state.
 */
#include "hostinfo/host_menu_text.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

struct RowCase {
  std::string name_cell;
  std::string address_cell;
  std::string host;
};

class HostTextFromRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(HostTextFromRowTest, PicksAndTrims) {
  EXPECT_EQ(HostTextFromRow(GetParam().name_cell, GetParam().address_cell), GetParam().host);
}

// The name cell decides unless it holds the unknown host text; a blank one gives an empty host
// even beside an address. The limit counts characters, not bytes: 258 h's and a two-byte é make
// 260 bytes, all kept, and only the x is dropped.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostTextFromRowTest,
    ::testing::Values(RowCase{"gw.example.net ", "192.0.2.1 ", "gw.example.net"},
                      RowCase{"* Unknown Host * ", "192.0.2.9 ", "192.0.2.9"},
                      RowCase{"* Unknown Host *", "192.0.2.9", "192.0.2.9"},
                      RowCase{"host   ", "", "host"}, RowCase{"   ", "x", ""},
                      RowCase{"", "192.0.2.1", ""},
                      RowCase{std::string(300, 'h'), "", std::string(259, 'h')},
                      // 259 characters, never part of one: the "é" is the 259th.
                      RowCase{std::string(258, 'h') + "\xc3\xa9x", "",
                              std::string(258, 'h') + "\xc3\xa9"}));

TEST(HostMenuTextTest, ItemTexts) {
  EXPECT_EQ(WhoIsItemText("192.0.2.9"), "&Who is 192.0.2.9 ?");
  EXPECT_EQ(PollItemText(false), "&Poll...");
  EXPECT_EQ(PollItemText(true), "&Stop Polling...");
}

}  // namespace
}  // namespace zl

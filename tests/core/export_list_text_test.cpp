#include "core/export_list_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace zl {
namespace {

using test::FakeResultList;

constexpr DialogBaseUnits kBase8{8, 16};

// Widths in dialog units: the list's defaults and the ones the Link Test's report uses.
constexpr std::array<int, kResultColumns> kDefaultWidths = {84, 47, 18, 30, 28, 26, 28, 46};
constexpr std::array<int, kResultColumns> kReportWidths = {90, 47, 14, 0, 26, 26, 0, 0};

void SetWidths(FakeResultList& list, const std::array<int, kResultColumns>& dialog_units,
               DialogBaseUnits base) {
  for (int c = 0; c < kResultColumns; ++c) {
    list.SetColumnWidth(c, DialogUnitsToPixelsX(static_cast<uint32_t>(dialog_units[c]), base));
  }
}

// The rows' cells laid out at widths in dialog units, as the report lays out its own.
std::string ExportAt(const std::vector<RowTexts>& rows,
                     const std::array<int, kResultColumns>& dialog_units, DialogBaseUnits base) {
  std::array<int, kResultColumns> pixels{};
  for (int c = 0; c < kResultColumns; ++c)
    pixels[c] = DialogUnitsToPixelsX(static_cast<uint32_t>(dialog_units[c]), base);
  return ExportRowsText(rows, pixels, base);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
  return lines;
}

TEST(ExportListTextTest, ColumnCharactersFollowTheWidthsOnScreen) {
  struct Case {
    std::array<int, kResultColumns> dialog_units;
    DialogBaseUnits base;
    std::array<int, kResultColumns> characters;
  } cases[] = {
      {kDefaultWidths, kBase8, {33, 18, 7, 12, 11, 10, 11, 18}},
      {kReportWidths, kBase8, {36, 18, 5, 0, 10, 10, 0, 0}},
      // A column under 3 dialog units drops out; 5 units make 2 characters.
      {{2, 3, 5, 0, 1, 10, 250, 7}, kBase8, {0, 1, 2, 0, 0, 4, 100, 2}},
      // Base width 7: 18 units are 31 pixels, which read back as 17 units, so 6 characters.
      {kDefaultWidths, {7, 15}, {33, 18, 6, 11, 11, 10, 11, 18}},
  };
  for (const Case& c : cases) {
    for (int col = 0; col < kResultColumns; ++col) {
      int pixels = DialogUnitsToPixelsX(static_cast<uint32_t>(c.dialog_units[col]), c.base);
      EXPECT_EQ(ExportColumnCharacters(pixels, c.base), c.characters[col])
          << "column " << col << " of " << c.dialog_units[col] << " units";
    }
  }
}

TEST(ExportListTextTest, EmptyListGivesTheTitleLineAlone) {
  FakeResultList list;
  SetWidths(list, kDefaultWidths, kBase8);
  EXPECT_EQ(ExportListText(list, kBase8),
            "Host Name                        IP Address        Hop    Ping Time   Ping Avg   "
            "% Loss    Pkts r/s   Ping best/worst\r\n");
}

TEST(ExportListTextTest, ReportWidthsLeaveOutZeroWidthColumnsTitlesIncluded) {
  const RowTexts row = {"r1.lab.example ", "198.51.100.1 ", "2 ",     "12ms ",
                        "12ms ",           "0% ",           "15/15 ", "11/14ms "};
  std::vector<std::string> lines = Lines(ExportAt({row}, kReportWidths, kBase8));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "Host Name                           IP Address        Hop  Ping Avg  % Loss");
  EXPECT_EQ(lines[1], "r1.lab.example                      198.51.100.1      2    12ms      0%");
}

TEST(ExportListTextTest, CellsArePaddedAndCutAndLinesEndInTheirLastCharacter) {
  std::vector<RowTexts> rows(3);
  // Longer than its 33 characters: cut.
  rows[0][kColHostName] = "a-very-long-host-name.somewhere.example ";
  rows[0][kColAddress] = "203.0.113.10 ";
  // A row of blank cells gives an empty line.
  rows[1].fill(" ");
  // Blanks and tabs at the end go, those between columns stay.
  rows[2][kColHostName] = "x ";
  rows[2][kColPingAvg] = "\t ";
  rows[2][kColBestWorst] = " \t";
  std::string text = ExportAt(rows, kDefaultWidths, kBase8);
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "a-very-long-host-name.somewhere.e203.0.113.10");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "x");
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    EXPECT_NE(line.back(), ' ');
    EXPECT_NE(line.back(), '\t');
  }
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Host names come from the hosts file, mDNS or the resolver in UTF-8, and now and then in
// another 8-bit text.
TEST(ExportListTextTest, CellsAreCutAndPaddedByCharactersNeverInsideOne) {
  const std::string e = "\xc3\xa9";         // é, 2 bytes
  const std::string euro = "\xe2\x82\xac";  // €, 3 bytes
  const std::string fffd = "\xef\xbf\xbd";  // what a byte that is no UTF-8 becomes
  struct Case {
    const char* what;
    std::string host;  // in the 36 characters of the report's first column
    std::string shown;
  } cases[] = {
      // 35 ASCII letters and an é: the é is the 36th character, whole.
      {"cut after a 2-byte character", std::string(35, 'a') + e + "xyz", std::string(35, 'a') + e},
      // 20 é are 40 bytes but 20 characters: padded with 16 blanks, not cut at byte 36.
      {"short in characters, long in bytes", Repeat(e, 20), Repeat(e, 20) + std::string(16, ' ')},
      {"cut after a 3-byte character", std::string(34, 'b') + euro + euro + euro,
       std::string(34, 'b') + euro + euro},
      {"a Latin-1 byte is one character", "caf\xe9", "caf" + fffd + std::string(32, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowTexts row;
    row[kColHostName] = c.host;
    row[kColAddress] = "203.0.113.10 ";
    std::vector<std::string> lines = Lines(ExportAt({row}, kReportWidths, kBase8));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.shown + "203.0.113.10");
  }
}

TEST(ExportListTextTest, ControlCharactersInACellNeverBreakTheLine) {
  RowTexts row;
  row[kColHostName] = "evil\r\nHost Name\x1b[2J\xc2\x85x ";
  row[kColAddress] = "a\nb ";
  std::vector<std::string> lines = Lines(ExportAt({row}, kReportWidths, kBase8));
  ASSERT_EQ(lines.size(), 2u);
  // One blank for each, so the columns keep their places.
  EXPECT_EQ(lines[1], "evil  Host Name [2J x" + std::string(15, ' ') + "a b");
}

TEST(ExportListTextTest, ManyRowsComeOutWhole) {
  FakeResultList list;
  SetWidths(list, kDefaultWidths, kBase8);
  for (int i = 0; i < 2000; ++i) {
    ListedRow row;
    row.host_name = "host" + std::to_string(i);
    list.AppendRow(row);
  }
  std::vector<std::string> lines = Lines(ExportListText(list, kBase8));
  ASSERT_EQ(lines.size(), 2001u);
  EXPECT_EQ(lines[2000], "host1999");
}

}  // namespace
}  // namespace zl

#include "support/control_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/utf8_text.h"
#include "support/text_limit_cases.h"

namespace zl::test {
namespace {

struct FindCase {
  const char* what;
  std::vector<std::string> entries;
  std::string text;
  int found;
};

const std::string kSharpS = "\xc3\x9f";             // ß
const std::string kCapitalSharpS = "\xe1\xba\x9e";  // ẞ

const FindCase kFindCases[] = {
    {"ASCII letters", {"alpha.example", "Game (GAME.example)"}, "game (game.EXAMPLE)", 1},
    {"a two-byte letter", {"\xc3\x89t\xc3\xa9"}, "\xc3\xa9t\xc3\x89", 0},  // Été, étÉ
    // ΣΑΣ, σας
    {"final sigma is sigma", {"\xce\xa3\xce\x91\xce\xa3"}, "\xcf\x83\xce\xb1\xcf\x82", 0},
    {"the Kelvin sign is k", {"\xe2\x84\xaa"}, "k", 0},  // U+212A
    {"capital sharp s", {"stra" + kSharpS + "e"}, "STRA" + kCapitalSharpS + "E", 0},
    {"no letter folds into two", {"stra" + kSharpS + "e"}, "STRASSE", -1},
    {"dotted capital I is not i", {"\xc4\xb0"}, "i", -1},                     // U+0130
    {"beyond the first plane", {"\xf0\x90\x90\x80"}, "\xf0\x90\x90\xa8", 0},  // U+10400, U+10428
    {"stray bytes compare as U+FFFD", {"a\xff"}, "a\xfe", 0},
    {"a stray byte is a character", {"a\xff"}, "a", -1},
    {"the whole text, not a prefix", {"alpha"}, "alph", -1},
    {"the first match wins", {"x.example", "X.example"}, "X.EXAMPLE", 0},
};

struct ComboState {
  std::vector<HostEntry> entries;
  int selection;
  std::string edit_text;
};

// Each case starts from A, B and C (item data 1, 2, 3) with B selected.
struct IndexCase {
  const char* what;
  std::function<void(HostCombo&, const std::function<void(const std::string&)>& type)> act;
  ComboState after;
};

const HostEntry kA{"A", 1}, kB{"B", 2}, kC{"C", 3}, kD{"D", 4};

const IndexCase kIndexCases[] = {
    {"add keeps the selection",
     [](HostCombo& c, auto&) { EXPECT_EQ(c.Add("D", 4), 3); },
     {{kA, kB, kC, kD}, 1, "B"}},
    {"insert above the selection",
     [](HostCombo& c, auto&) { c.Insert(0, "D", 4); },
     {{kD, kA, kB, kC}, 2, "B"}},
    {"insert below the selection",
     [](HostCombo& c, auto&) { c.Insert(2, "D", 4); },
     {{kA, kB, kD, kC}, 1, "B"}},
    {"insert before the first goes to the top",
     [](HostCombo& c, auto&) { c.Insert(-3, "D", 4); },
     {{kD, kA, kB, kC}, 2, "B"}},
    {"insert past the end appends",
     [](HostCombo& c, auto&) { c.Insert(99, "D", 4); },
     {{kA, kB, kC, kD}, 1, "B"}},
    {"insert with no selection keeps the typed text",
     [](HostCombo& c, auto& type) {
       type("typed");
       c.Insert(0, "D", 4);
     },
     {{kD, kA, kB, kC}, -1, "typed"}},
    {"add to an empty drop-down selects nothing",
     [](HostCombo& c, auto& type) {
       c.Reset();
       type("typed");
       c.Add("D", 4);
     },
     {{kD}, -1, "typed"}},
    {"delete above the selection", [](HostCombo& c, auto&) { c.Delete(0); }, {{kB, kC}, 0, "B"}},
    {"delete of the selection keeps its text",
     [](HostCombo& c, auto&) { c.Delete(1); },
     {{kA, kC}, -1, "B"}},
    {"delete below the selection", [](HostCombo& c, auto&) { c.Delete(2); }, {{kA, kB}, 1, "B"}},
    {"delete outside the entries",
     [](HostCombo& c, auto&) {
       c.Delete(3);
       c.Delete(-1);
     },
     {{kA, kB, kC}, 1, "B"}},
    {"select an entry",
     [](HostCombo& c, auto&) { c.SetCurrentSelection(2); },
     {{kA, kB, kC}, 2, "C"}},
    {"select past the end",
     [](HostCombo& c, auto&) { c.SetCurrentSelection(3); },
     {{kA, kB, kC}, -1, ""}},
    {"select none", [](HostCombo& c, auto&) { c.SetCurrentSelection(-1); }, {{kA, kB, kC}, -1, ""}},
    {"reset", [](HostCombo& c, auto&) { c.Reset(); }, {{}, -1, ""}},
};

void ExpectState(HostCombo& combo, const ComboState& state) {
  ASSERT_EQ(combo.Count(), static_cast<int>(state.entries.size()));
  for (int i = 0; i < combo.Count(); ++i) {
    EXPECT_EQ(combo.Entry(i).text, state.entries[i].text) << "entry " << i;
    EXPECT_EQ(combo.Entry(i).data, state.entries[i].data) << "entry " << i;
  }
  EXPECT_EQ(combo.CurrentSelection(), state.selection);
  EXPECT_EQ(combo.EditText(), state.edit_text);
}

}  // namespace

void ExpectDropDownRules(HostCombo& combo, const std::function<void(const std::string&)>& type) {
  for (const FindCase& c : kFindCases) {
    SCOPED_TRACE(c.what);
    combo.Reset();
    for (const std::string& text : c.entries) combo.Add(text, 0);
    EXPECT_EQ(combo.FindExact(c.text), c.found);
  }
  for (const IndexCase& c : kIndexCases) {
    SCOPED_TRACE(c.what);
    combo.Reset();
    for (const HostEntry& e : {kA, kB, kC}) combo.Add(e.text, e.data);
    combo.SetCurrentSelection(1);
    c.act(combo, type);
    ExpectState(combo, c.after);
  }
  {
    SCOPED_TRACE("an entry outside the entries");
    combo.Reset();
    combo.Add("A", 1);
    for (int index : {-1, 1, 99}) {
      EXPECT_EQ(combo.Entry(index).text, "") << index;
      EXPECT_EQ(combo.Entry(index).data, 0u) << index;
    }
  }
  // An entry keeps its whole text; the edit text, selected or typed, holds 259 characters.
  for (const TextLimitCase& c : kTextLimitCases) {
    SCOPED_TRACE(c.what);
    combo.Reset();
    combo.Add(c.text, 0);
    EXPECT_EQ(combo.Entry(0).text, c.text);
    combo.SetCurrentSelection(0);
    EXPECT_EQ(combo.EditText(), c.kept);
    type(c.text);
    EXPECT_EQ(combo.EditText(), c.kept);
  }
}

void ExpectResultListRules(ResultList& list) {
  // A text cell is its text and a blank, cut at 259 characters like any cell.
  for (const TextLimitCase& c : kTextLimitCases) {
    SCOPED_TRACE(c.what);
    list.DeleteAllRows();
    ListedRow listed;
    listed.host_name = c.text;
    listed.address = c.text;
    const int row = list.AppendRow(listed);
    EXPECT_EQ(list.Row(row).host_name, c.text);
    const std::string cell = Utf8Characters(c.kept) < 259 ? c.kept + " " : c.kept;
    EXPECT_EQ(list.CellText(row, 0), cell);
    EXPECT_EQ(list.CellText(row, 1), cell);
  }

  list.DeleteAllRows();
  ListedRow first;
  first.host_name = "first";
  first.rating = 3;
  ListedRow second;
  second.host_name = "second";
  EXPECT_EQ(list.AppendRow(first), 0);
  EXPECT_EQ(list.AppendRow(second), 1);
  EXPECT_EQ(list.CellText(0, 0), "first ");
  for (int column = 2; column < kResultColumns; ++column) EXPECT_EQ(list.CellText(0, column), "");
  EXPECT_EQ(list.Row(0), first);
  EXPECT_EQ(list.Row(1).rating, kNoImage);

  // Rows and columns outside the list read as nothing and take nothing.
  ListedRow beyond;
  beyond.host_name = "below";
  list.SetRow(2, beyond);
  list.SetRow(-1, beyond);
  list.SetColumnWidth(kResultColumns, 50);
  list.DeleteRow(2);
  list.DeleteRow(-1);
  EXPECT_EQ(list.RowCount(), 2);
  for (auto [row, column] : {std::pair{0, kResultColumns}, {0, -1}, {2, 0}, {-1, 0}})
    EXPECT_EQ(list.CellText(row, column), "") << row << ", " << column;
  for (int row : {-1, 2}) {
    EXPECT_FALSE(list.RowAt(row)) << row;
    EXPECT_EQ(list.Row(row), ListedRow{}) << row;
  }
  EXPECT_EQ(list.ColumnWidth(kResultColumns), 0);
  EXPECT_EQ(list.ColumnWidth(-1), 0);

  second.rating = 6;
  second.polls.probes_sent = 900;
  list.SetRow(1, second);
  list.DeleteRow(0);
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.CellText(0, 0), "second ");
  EXPECT_EQ(list.Row(0), second);
}

}  // namespace zl::test

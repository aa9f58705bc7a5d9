// A row's cells, made from its values in one place: what each kind of row shows, what polling
// adds, and the cells' one blank and length.
#include "core/row_cells.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8_text.h"

namespace zl {
namespace {

ListedRow Polled(RowKind kind, uint32_t hop, uint32_t replies, uint32_t sent, uint32_t best,
                 uint32_t worst, uint32_t sum) {
  ListedRow row;
  row.kind = kind;
  row.host_name = "r1.lab.example";
  row.address = "198.51.100.1";
  row.hop = hop;
  row.last_rtt_ms = worst;
  row.polls = {replies, sent, best, worst, sum, {}, {}};
  if (replies != 0) row.average_ms = sum / replies;
  return row;
}

TEST(RowCells, EachKindOfRowAndWhatPollingAdds) {
  ListedRow lookup;
  lookup.host_name = "game.example";
  lookup.address = "203.0.113.9";
  ListedRow ping = lookup;
  ping.kind = RowKind::kPing;
  ping.last_rtt_ms = 5;
  ListedRow hop = ping;
  hop.kind = RowKind::kHop;
  hop.hop = 12;
  ListedRow unanswered = Polled(RowKind::kHop, 3, 0, 4, 0xFFFFFFFFu, 0, 0);
  unanswered.last_rtt_ms = 0;  // a hop that never answered shows its 0 ms
  // The counts restarted at 32768 with a lost probe: no replies now, but the row goes on
  // showing its last average and its extremes until the next reply.
  ListedRow restarted = Polled(RowKind::kPing, 0, 0, 1, 3, 90, 0);
  restarted.average_ms = 41;
  const struct {
    const char* what;
    ListedRow row;
    RowTexts cells;
  } cases[] = {
      {"a lookup's row", lookup, {"game.example ", "203.0.113.9 ", "", "", "", "", "", ""}},
      {"a ping's row", ping, {"game.example ", "203.0.113.9 ", " ", "5ms", "", "", "", ""}},
      {"a hop's row", hop, {"game.example ", "203.0.113.9 ", "12", "5ms", "", "", "", ""}},
      {"polled fifteen times",
       Polled(RowKind::kHop, 2, 14, 15, 11, 30, 200),
       {"r1.lab.example ", "198.51.100.1 ", "2", "30ms", "14ms", "6%", "14 / 15", "11ms / 30ms"}},
      {"polled, never answered",
       unanswered,
       {"r1.lab.example ", "198.51.100.1 ", "3", "0ms", "", "100%", "0 / 4", ""}},
      {"after the counts' restart",
       restarted,
       {"r1.lab.example ", "198.51.100.1 ", " ", "90ms", "41ms", "100%", "0 / 1", "3ms / 90ms"}},
      {"an empty name still carries its blank", ListedRow{}, {" ", " ", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RowCells(c.row), c.cells);
  }
}

TEST(RowCells, ATextCellHoldsItsCharactersAndTheBlankWhileThereIsRoom) {
  const std::string e = "\xc3\xa9";  // é
  std::string long_name;
  for (int i = 0; i < 300; ++i) long_name += e;
  ListedRow row;
  row.host_name = long_name;
  row.address = std::string(258, 'a');
  const RowTexts cells = RowCells(row);
  // Cut at 259 characters, never inside one; the blank goes first.
  EXPECT_EQ(cells[kColHostName], CutUtf8(long_name, kCellCharacters));
  EXPECT_EQ(cells[kColAddress], std::string(258, 'a') + " ");
}

}  // namespace
}  // namespace zl

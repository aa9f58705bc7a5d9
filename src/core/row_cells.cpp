/*
 * Turns a row's values into cell texts. RowCells starts with empty strings and fills only the
 * cells whose figures exist, using the small formatters before it.
 */
#include "core/row_cells.h"

#include <charconv>
#include <cstdio>

#include "platform/utf8_text.h"

namespace zl {

std::string TextCell(const std::string& text) {
  std::string cell;
  cell.reserve(text.size() + 1);
  cell.append(text);
  cell.push_back(' ');
  return cell;
}

namespace {

// Appends the number in decimal, as printf's %u writes it.
void AppendNumber(std::string& out, uint32_t value) {
  // Ten digits hold the largest uint32_t, 4294967295, so to_chars cannot run out of room. It
  // writes no terminating zero, hence the append up to end.
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

std::string PacketsText(const RowStatistics& polls) {
  std::string text;
  AppendNumber(text, polls.replies);
  text += " / ";
  AppendNumber(text, polls.probes_sent);
  return text;
}

std::string BestWorstText(const RowStatistics& polls) {
  std::string text;
  AppendNumber(text, polls.best_ms);
  text += "ms / ";
  AppendNumber(text, polls.worst_ms);
  text += "ms";
  return text;
}

std::string LossText(const RowStatistics& polls) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%%", polls.LossPercent());
  return buf;
}

std::string RoundTripText(uint32_t ms) {
  std::string text;
  AppendNumber(text, ms);
  text += "ms";
  return text;
}

RowTexts RowCells(const ListedRow& row) {
  RowTexts cells;
  // The blank is added before the cut, so a name of 259 characters or more loses it.
  cells[kColHostName] = CutUtf8(TextCell(row.host_name), kCellCharacters);
  cells[kColAddress] = CutUtf8(TextCell(row.address), kCellCharacters);
  switch (row.kind) {
    case RowKind::kLookup:
      break;
    case RowKind::kPing:
      cells[kColHop].push_back(' ');
      break;
    case RowKind::kHop:
      AppendNumber(cells[kColHop], row.hop);
      break;
  }
  // The test is for presence, not for zero: a round trip of 0 shows as "0ms".
  if (row.last_rtt_ms) cells[kColPingTime] = RoundTripText(*row.last_rtt_ms);
  if (row.average_ms) cells[kColPingAvg] = RoundTripText(*row.average_ms);
  // LossText divides by probes_sent, so it must not be reached while that is 0.
  if (row.polls.probes_sent != 0) {
    cells[kColLoss] = LossText(row.polls);
    cells[kColPackets] = PacketsText(row.polls);
  }
  // Tested apart from probes_sent, since without a reply best_ms would print as 4294967295.
  if (row.polls.HasExtremes()) cells[kColBestWorst] = BestWorstText(row.polls);
  return cells;
}

}  // namespace zl

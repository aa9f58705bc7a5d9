#include "core/row_cells.h"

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

std::string PacketsText(const RowStatistics& polls) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u / %u", polls.replies, polls.probes_sent);
  return buf;
}

std::string BestWorstText(const RowStatistics& polls) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%ums / %ums", polls.best_ms, polls.worst_ms);
  return buf;
}

std::string LossText(const RowStatistics& polls) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%%", polls.LossPercent());
  return buf;
}

std::string RoundTripText(uint32_t ms) { return std::to_string(ms) + "ms"; }

RowTexts RowCells(const ListedRow& row) {
  RowTexts cells;
  cells[kColHostName] = CutUtf8(TextCell(row.host_name), kCellCharacters);
  cells[kColAddress] = CutUtf8(TextCell(row.address), kCellCharacters);
  switch (row.kind) {
    case RowKind::kLookup:
      break;
    case RowKind::kPing:
      cells[kColHop].push_back(' ');
      break;
    case RowKind::kHop:
      cells[kColHop] = std::to_string(row.hop);
      break;
  }
  if (row.last_rtt_ms) cells[kColPingTime] = RoundTripText(*row.last_rtt_ms);
  if (row.average_ms) cells[kColPingAvg] = RoundTripText(*row.average_ms);
  if (row.polls.probes_sent != 0) {
    cells[kColLoss] = LossText(row.polls);
    cells[kColPackets] = PacketsText(row.polls);
  }
  if (row.polls.HasExtremes()) cells[kColBestWorst] = BestWorstText(row.polls);
  return cells;
}

}  // namespace zl

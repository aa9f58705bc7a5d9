// The texts of a result list row, made from the row's values in this one place: the cells the
// window's list shows, Edit > Copy copies and the Link Test's report lays out. Nothing reads a
// figure back from them.
#pragma once

#include <array>
#include <string>

#include "core/listed_row.h"
#include "core/result_columns.h"

namespace zl {

using RowTexts = std::array<std::string, kResultColumns>;

// Characters a cell holds; a longer text is cut at a character's end.
inline constexpr size_t kCellCharacters = 259;

// A text cell: its text and one blank after it, the blank every name and address cell carries.
std::string TextCell(const std::string& text);

// The polls' figures as their cells write them.
std::string PacketsText(const RowStatistics& polls);    // "<replies> / <sent>"
std::string BestWorstText(const RowStatistics& polls);  // "<best>ms / <worst>ms"
std::string LossText(const RowStatistics& polls);       // "<loss>%"
std::string RoundTripText(uint32_t ms);                 // "<ms>ms"

// The row's eight cells, each cut to kCellCharacters:
//   "Host Name", "IP Address"  the name and the address, each with its blank (TextCell)
//   "Hop"                      a hop's time-to-live; a blank for a ping's row; empty for a lookup's
//   "Ping Time"                the last round trip, when there is one
//   "Ping Avg"                 the average as last shown (ListedRow::average_ms)
//   "% Loss", "Pkts r/s"       once the row has been polled
//   "Ping best/worst"          once a poll has been answered
RowTexts RowCells(const ListedRow& row);

}  // namespace zl

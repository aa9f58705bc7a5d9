// The route watch's texts for a terminal: the table of hops (redrawn in place on a terminal,
// printed once as the summary), the line per round for an output that is no terminal, and the
// line a minute of --quiet. Pure: a snapshot in, text out; every name from outside escaped, and
// every line cut at the width by characters, at a character's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "watch/route_round.h"
#include "watch/route_snapshot.h"

namespace zl {

// The table: a heading line, a line of column titles, a line per hop and per further address
// of a load-balanced hop, and the lines that say the watch's state and where loss or delay
// begins. Each line ends in '\n' and holds at most `width` characters before it (0: no cut).
std::string WatchTableText(const RouteSnapshot& snapshot, size_t width);

// One round as a line: its time (UTC), its number, and each hop's answer ("3 198.51.100.3
// 2.5" or "3 *" for a lost one).
std::string WatchRoundLine(const RouteRound& round);

// The line a minute of --quiet: the time, the host, the route's length, the server's loss and
// median over the last minute, where loss and delay begin, and the watch's state.
std::string WatchMinuteLine(const RouteSnapshot& snapshot, int64_t utc_ms);

// Milliseconds with one decimal from microseconds ("12.3"); "-" for none.
std::string MsText(uint32_t us, bool any);

}  // namespace zl

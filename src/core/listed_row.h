// One row of the result list as the program keeps it: the host, its address, what listed it
// (a DNS lookup, a ping, a trace's hop), the probe's round trip, the polls' running figures and
// the rating, all as values. Everything that needs a row's host or figures reads them here; the
// cells the list shows are made from it (core/row_cells.h) and never read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/row_statistics.h"

namespace zl {

inline constexpr int kNoImage = -1;

// What put the row in the list; it decides the Hop cell.
enum class RowKind {
  kLookup,  // a DNS lookup's answer: a name and an address, nothing probed
  kPing,    // a ping's answer
  kHop,     // a trace's hop
};

struct ListedRow {
  RowKind kind = RowKind::kLookup;
  // The name as the list shows it (made printable, or "* Unknown Host *") and the address's
  // text, each without the blank its cell adds.
  std::string host_name;
  std::string address;
  uint32_t hop = 0;                     // the trace's time-to-live; a kHop row's only
  std::optional<uint32_t> last_rtt_ms;  // the probe's round trip, then each answered poll's
  RowStatistics polls;                  // the polling engine's counts; all 0 for a row never polled
  // The average of the replies as last shown: kept through the counts' restart at 32768 until
  // the next reply, as the "Ping Avg" cell keeps it.
  std::optional<uint32_t> average_ms;
  int rating = kNoImage;  // 0 (excellent) .. 7 (unresponsive), the row's icon; kNoImage for none

  friend bool operator==(const ListedRow&, const ListedRow&) = default;
};

}  // namespace zl

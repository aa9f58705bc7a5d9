// What `zephlink --record HOST` adds for a route the watch probed toward HOST: the route changes
// of its span, and the hop where the span's loss begins (watch/where_it_begins.h), read from the
// watch's range in one pass over its probes and summaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/range_stream.h"
#include "record/record_reader.h"
#include "record/record_types.h"

namespace zl {

struct WatchedRoute {
  std::vector<RouteChange> changes;  // of every target the range's series were watched for
  // The hop where the span's loss begins (WhereLossBegins over each hop number's probes, every
  // address it answered from counted together); 0 where it begins nowhere.
  int loss_begins_hop = 0;
  // The address that hop lost the most probes at in the span (a hop that changed address lost
  // them while it answered from that one); the last it answered from where it lost none there.
  std::string loss_begins_address;
  // Whether the range holds any probe or summary of the route.
  bool any_rows = false;
  // The route's last hop in the span (the server's, or where a route that does not reach it
  // ends): the highest hop number with rows.
  int last_hop = 0;
  // By series index in the range: the server's series, whose figures are the span's. Those of
  // the last hop, and of any hop answered from an address of the last hop (the server at
  // another hop while the route was shorter or longer).
  std::vector<bool> server_series;
};

// Reads the route changes toward the targets of range's series in [range.from_ms(),
// range.to_ms()) and where the loss begins; nullopt when the record could not be read (the
// reader's, or the range's, error says why).
std::optional<WatchedRoute> ReadWatchedRoute(RecordReader& reader, RangeStream& range);

}  // namespace zl

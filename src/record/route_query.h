// What the record holds of a route: every hop toward one server, and a span of each hop's probes.
// A route is what the record knows of the way to one server: the rows of a trace that polling
// probed (each hop's row, with the drop-down's entry and the host it was probed for), and, where
// the record has them, the route watch's series of the same server. The route view of the
// Latency History window reads it through these calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/range_stream.h"
#include "record/record_reader.h"

namespace zl {

// A route in the record: the server's entry and host, and the series of its hops.
struct RecordedRoute {
  std::string entry;   // the drop-down's entry it was probed for (may be empty)
  std::string target;  // the host taken out of it: what the route leads to
  // Every hop's series (hop 1 and up), in hop order, each address of a hop once.
  std::vector<SeriesKey> series;
  int hops = 0;  // the highest hop number of `series`
  // The route watch watched it (its spans say so): its series are found by the target when read,
  // with its route changes.
  bool watched = false;
  // How the Host list names it: "Route to " and the entry (the host where there is no entry).
  std::string name() const;
  bool operator==(const RecordedRoute&) const = default;
};

// The routes among the record's hosts (RecordReader::Hosts): the series of a hop (hop > 0) with
// a target, gathered by their target (letter case ignored) and entry; and the routes the watch
// watched (RecordReader::Spans of the watch's kind), the same route as polling's where both
// have the same entry and target. A route of one hop is a route too (the server next door). In
// the order of their names.
std::vector<RecordedRoute> RecordedRoutes(const std::vector<RecordedHost>& hosts,
                                          const std::vector<RecordSpan>& spans = {});

// The route among routes that leads to `host` (its entry, the entry's label or its target,
// letter case ignored); nullopt when none does.
std::optional<RecordedRoute> FindRoute(const std::vector<RecordedRoute>& routes,
                                       const std::string& host);

// One hop's part of a route's span.
struct RouteHopRange {
  int hop = 0;
  std::vector<SeriesKey> series;  // its addresses, as RecordedRoute has them
  // Its samples and summaries; RangeSample::series and RangeSummary::series index into
  // `series` above.
  std::vector<RangeSample> samples;     // in time order
  std::vector<RangeSummary> summaries;  // in time order
};

struct RouteRange {
  int64_t from_ms = 0, to_ms = 0;
  std::vector<RouteHopRange> hops;  // hop 1 first, one for every hop up to the route's length
  std::vector<TimeSpan> gaps;       // where nothing ran that could have recorded it
  // The watch's route changes in the span, in time order; the changes of polled rows are not
  // recorded (changes_recorded false), the chart finds them in the probes.
  std::vector<RouteChange> changes;
  bool changes_recorded = false;
  bool empty() const;
};

// Reads [from_ms, to_ms) of every hop of `route` in `detail`: polling's series of it, and the
// watch's with its route changes where it was watched; nullopt when the record could not be read
// (the reader's ErrorMessage says why).
// With `path`, the file `reader` has open, the hops' series are read on several readers of
// their own at once (each on a thread of its own, all ended before it returns).
std::optional<RouteRange> ReadRoute(RecordReader& reader, const RecordedRoute& route,
                                    int64_t from_ms, int64_t to_ms, RangeDetail detail,
                                    const std::string& path = {});

// The same, opening the record at `path` beside the program's own writer: the routes it holds,
// and the route that leads to `host` read for `span` in a chart's detail.
struct RouteAnswer {
  RecordOpenResult opened = RecordOpenResult::kMissing;
  std::optional<RecordedRoute> route;  // nullopt: the record has no route to the host
  std::optional<RouteRange> range;     // nullopt: not read (error says why, when it failed)
  std::string error;
};
RouteAnswer ReadRouteAt(const std::string& path, const std::string& host, TimeSpan span);
std::vector<RecordedRoute> RecordedRoutesAt(const std::string& path);

// The routes through an open reader; nullopt when they could not be read.
std::optional<std::vector<RecordedRoute>> ReadRoutes(RecordReader& reader);

}  // namespace zl

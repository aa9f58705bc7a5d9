#include "record/route_query.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <utility>

#include "record/series_match.h"

namespace zl {
namespace {

// At most this many readers read a route's hops at once.
constexpr size_t kMaxReadThreads = 6;

bool SameRoute(const RecordedRoute& route, const SeriesKey& key) {
  return SameRecordName(route.target, key.target) && route.entry == key.entry;
}

// What the reader is asked for to find a hop's series: its address, or its name where it has
// none (a hop that never answered).
const std::string& QueryName(const SeriesKey& key) {
  return key.address.empty() ? key.host : key.address;
}

// The times in both lists of gaps (each in time order, none overlapping another of its list).
std::vector<TimeSpan> CommonGaps(const std::vector<TimeSpan>& a, const std::vector<TimeSpan>& b) {
  std::vector<TimeSpan> both;
  for (const TimeSpan& x : a)
    for (const TimeSpan& y : b) {
      const TimeSpan cut{std::max(x.from_ms, y.from_ms), std::min(x.to_ms, y.to_ms)};
      if (cut.from_ms < cut.to_ms) both.push_back(cut);
    }
  std::sort(both.begin(), both.end(),
            [](const TimeSpan& p, const TimeSpan& q) { return p.from_ms < q.from_ms; });
  return both;
}

// Each name's range of polled series, read on readers of their own, a few at a time: SQLite's
// readers beside one another each take a core, and a week of thirty hops is thirty reads of ten
// thousand summaries. nullopt for a name that could not be read so.
std::vector<std::optional<RecordRange>> ReadAtOnce(const std::string& path,
                                                   const std::vector<std::string>& names,
                                                   int64_t from_ms, int64_t to_ms,
                                                   RangeDetail detail) {
  std::vector<std::optional<RecordRange>> ranges(names.size());
  const size_t threads = std::min<size_t>(
      {names.size(), std::max(1u, std::thread::hardware_concurrency()), kMaxReadThreads});
  std::atomic<size_t> next{0};
  {
    std::vector<std::jthread> readers;
    for (size_t t = 0; t < threads; ++t)
      readers.emplace_back([&] {
        RecordReader reader;
        if (reader.Open(path, RecordReadMode::kBesideWriter) != RecordOpenResult::kOk) return;
        for (size_t n; (n = next.fetch_add(1)) < names.size();)
          ranges[n] = reader.Range(names[n], from_ms, to_ms, detail);
      });
  }  // every reader joined
  return ranges;
}

}  // namespace

std::string RecordedRoute::name() const { return "Route to " + (entry.empty() ? target : entry); }

bool RouteRange::empty() const {
  return std::all_of(hops.begin(), hops.end(), [](const RouteHopRange& hop) {
    return hop.samples.empty() && hop.summaries.empty();
  });
}

std::vector<RecordedRoute> RecordedRoutes(const std::vector<RecordedHost>& hosts,
                                          const std::vector<RecordSpan>& spans) {
  std::vector<RecordedRoute> routes;
  for (const RecordedHost& host : hosts) {
    for (const SeriesKey& key : host.series) {
      if (key.hop <= 0 || key.target.empty()) continue;
      auto route = std::find_if(routes.begin(), routes.end(),
                                [&](const RecordedRoute& r) { return SameRoute(r, key); });
      if (route == routes.end()) {
        routes.push_back(RecordedRoute{key.entry, key.target, {}, 0});
        route = routes.end() - 1;
      }
      if (std::find(route->series.begin(), route->series.end(), key) == route->series.end())
        route->series.push_back(key);
    }
  }
  for (const RecordSpan& span : spans) {
    if (span.source.kind != SeriesKind::kWatch || span.source.target.empty()) continue;
    SeriesKey key;
    key.entry = span.source.entry;
    key.target = span.source.target;
    auto route = std::find_if(routes.begin(), routes.end(),
                              [&](const RecordedRoute& r) { return SameRoute(r, key); });
    if (route == routes.end()) {
      routes.push_back(RecordedRoute{key.entry, key.target, {}, 0});
      route = routes.end() - 1;
    }
    route->watched = true;
  }
  for (RecordedRoute& route : routes) {
    std::stable_sort(route.series.begin(), route.series.end(),
                     [](const SeriesKey& a, const SeriesKey& b) { return a.hop < b.hop; });
    route.hops = route.series.empty() ? 0 : route.series.back().hop;
  }
  std::sort(routes.begin(), routes.end(),
            [](const RecordedRoute& a, const RecordedRoute& b) { return a.name() < b.name(); });
  return routes;
}

std::optional<RecordedRoute> FindRoute(const std::vector<RecordedRoute>& routes,
                                       const std::string& host) {
  for (const RecordedRoute& route : routes) {
    const std::string_view label = EntryLabel(route.entry);
    if (SameRecordName(route.target, host) || (!route.entry.empty() && route.entry == host) ||
        (!label.empty() && SameRecordName(label, host)) || route.name() == host)
      return route;
  }
  return std::nullopt;
}

std::optional<RouteRange> ReadRoute(RecordReader& reader, const RecordedRoute& route,
                                    int64_t from_ms, int64_t to_ms, RangeDetail detail,
                                    const std::string& path) {
  RouteRange out;
  out.from_ms = from_ms;
  out.to_ms = to_ms;
  out.hops.resize(static_cast<size_t>(std::max(route.hops, 0)));
  for (size_t i = 0; i < out.hops.size(); ++i) out.hops[i].hop = static_cast<int>(i) + 1;
  // Where each of the route's series lands: its hop and its index there.
  std::vector<std::pair<size_t, int>> place(route.series.size());
  for (size_t s = 0; s < route.series.size(); ++s) {
    const SeriesKey& key = route.series[s];
    RouteHopRange& hop = out.hops[static_cast<size_t>(key.hop - 1)];
    place[s] = {static_cast<size_t>(key.hop - 1), static_cast<int>(hop.series.size())};
    hop.series.push_back(key);
  }
  // One read for every name the series are found by: a router at two hops of a route (or the
  // server's address, a hop and the ping row both) is read once.
  std::vector<std::string> names;
  for (const SeriesKey& key : route.series)
    if (std::find(names.begin(), names.end(), QueryName(key)) == names.end())
      names.push_back(QueryName(key));
  // Takes what `range` holds of the route's series (those `mine` places) into their hops.
  auto take = [&](const RecordRange& range,
                  const std::vector<std::optional<std::pair<size_t, int>>>& mine) {
    // Room for what comes, counted first: a week of a hop is ten thousand summaries.
    std::vector<size_t> samples(out.hops.size()), summaries(out.hops.size());
    for (const RangeSample& sample : range.samples)
      if (const auto& at = mine[static_cast<size_t>(sample.series)]) ++samples[at->first];
    for (const RangeSummary& summary : range.summaries)
      if (const auto& at = mine[static_cast<size_t>(summary.series)]) ++summaries[at->first];
    for (size_t h = 0; h < out.hops.size(); ++h) {
      out.hops[h].samples.reserve(out.hops[h].samples.size() + samples[h]);
      out.hops[h].summaries.reserve(out.hops[h].summaries.size() + summaries[h]);
    }
    for (const RangeSample& sample : range.samples) {
      const auto& at = mine[static_cast<size_t>(sample.series)];
      if (!at) continue;
      RangeSample copy = sample;
      copy.series = at->second;
      out.hops[at->first].samples.push_back(copy);
    }
    for (const RangeSummary& summary : range.summaries) {
      const auto& at = mine[static_cast<size_t>(summary.series)];
      if (!at) continue;
      RangeSummary copy = summary;
      copy.series = at->second;
      out.hops[at->first].summaries.push_back(copy);
    }
  };
  // Read at once where the file's path is given; what one of those readers could not read, the
  // caller's reader reads again below, and says why when it cannot either.
  std::vector<std::optional<RecordRange>> read_before =
      path.empty() || names.size() < 2 ? std::vector<std::optional<RecordRange>>(names.size())
                                       : ReadAtOnce(path, names, from_ms, to_ms, detail);
  std::optional<std::vector<TimeSpan>> polled_gaps;
  for (size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    std::optional<RecordRange> range = std::move(read_before[n]);
    if (!range) range = reader.Range(name, from_ms, to_ms, detail);
    if (!range) return std::nullopt;
    if (!polled_gaps) polled_gaps = range->gaps;
    // The range's series that are the route's, by their place.
    std::vector<std::optional<std::pair<size_t, int>>> mine(range->series.size());
    for (size_t r = 0; r < range->series.size(); ++r) {
      if (QueryName(range->series[r].key) != name) continue;  // found by another name
      for (size_t s = 0; s < route.series.size(); ++s)
        if (range->series[r].key == route.series[s]) mine[r] = place[s];
    }
    take(*range, mine);
  }
  std::optional<std::vector<TimeSpan>> watch_gaps;
  if (route.watched) {
    // The watch's series of every hop, found by its target at once.
    std::optional<RecordRange> range =
        reader.Range(route.target, from_ms, to_ms, detail, std::nullopt, SeriesKind::kWatch);
    if (!range) return std::nullopt;
    watch_gaps = range->gaps;
    std::vector<std::optional<std::pair<size_t, int>>> mine(range->series.size());
    for (size_t r = 0; r < range->series.size(); ++r) {
      const SeriesKey& key = range->series[r].key;
      if (key.hop <= 0 || !SameRoute(route, key)) continue;
      if (static_cast<size_t>(key.hop) > out.hops.size()) {
        const size_t had = out.hops.size();
        out.hops.resize(static_cast<size_t>(key.hop));
        for (size_t i = had; i < out.hops.size(); ++i) out.hops[i].hop = static_cast<int>(i) + 1;
      }
      RouteHopRange& hop = out.hops[static_cast<size_t>(key.hop - 1)];
      auto known = std::find(hop.series.begin(), hop.series.end(), key);
      if (known == hop.series.end()) known = hop.series.insert(hop.series.end(), key);
      mine[r] = std::pair<size_t, int>{static_cast<size_t>(key.hop - 1),
                                       static_cast<int>(known - hop.series.begin())};
    }
    take(*range, mine);
    std::optional<std::vector<RouteChange>> changes =
        reader.RouteChanges(route.target, from_ms, to_ms);
    if (!changes) return std::nullopt;
    for (RouteChange& change : *changes)
      if (change.entry == route.entry) out.changes.push_back(std::move(change));
    out.changes_recorded = true;
  }
  // Nothing could have recorded the route where neither polling nor the watch ran.
  if (polled_gaps && watch_gaps)
    out.gaps = CommonGaps(*polled_gaps, *watch_gaps);
  else if (polled_gaps || watch_gaps)
    out.gaps = polled_gaps ? *polled_gaps : *watch_gaps;

  // A hop of several addresses (or both kinds) was read in several parts: in time order again.
  for (RouteHopRange& hop : out.hops) {
    if (hop.series.size() < 2) continue;
    std::stable_sort(
        hop.samples.begin(), hop.samples.end(),
        [](const RangeSample& a, const RangeSample& b) { return a.time_ms < b.time_ms; });
    std::stable_sort(hop.summaries.begin(), hop.summaries.end(),
                     [](const RangeSummary& a, const RangeSummary& b) {
                       return a.summary.start_ms < b.summary.start_ms;
                     });
  }
  return out;
}

std::optional<std::vector<RecordedRoute>> ReadRoutes(RecordReader& reader) {
  std::optional<std::vector<RecordedHost>> hosts = reader.Hosts();
  if (!hosts) return std::nullopt;
  std::optional<std::vector<RecordSpan>> spans =
      reader.Spans(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  if (!spans) return std::nullopt;
  return RecordedRoutes(*hosts, *spans);
}

std::vector<RecordedRoute> RecordedRoutesAt(const std::string& path) {
  RecordReader reader;
  if (reader.Open(path, RecordReadMode::kBesideWriter) != RecordOpenResult::kOk) return {};
  auto routes = ReadRoutes(reader);
  return routes ? std::move(*routes) : std::vector<RecordedRoute>{};
}

RouteAnswer ReadRouteAt(const std::string& path, const std::string& host, TimeSpan span) {
  RouteAnswer answer;
  RecordReader reader;
  answer.opened = reader.Open(path, RecordReadMode::kBesideWriter);
  if (answer.opened != RecordOpenResult::kOk) {
    answer.error = reader.ErrorMessage();
    return answer;
  }
  std::optional<std::vector<RecordedRoute>> routes = ReadRoutes(reader);
  if (!routes) {
    answer.error = reader.ErrorMessage();
    return answer;
  }
  answer.route = FindRoute(*routes, host);
  if (!answer.route) return answer;
  answer.range = ReadRoute(reader, *answer.route, span.from_ms, span.to_ms,
                           ChartDetailFor(span.to_ms - span.from_ms), path);
  if (!answer.range) answer.error = reader.ErrorMessage();
  return answer;
}

}  // namespace zl

#include "evidence/evidence_report.h"

#include <strings.h>

#include <algorithm>
#include <ctime>

#include "evidence/route_marks.h"
#include "probe/rating_scale.h"
#include "record/record_query.h"
#include "record/route_query.h"
#include "watch/where_it_begins.h"

namespace zl {
namespace {

constexpr int64_t kHourMs = 3'600'000;
// Past this the pictures read the record's summaries, as the window's charts do.
constexpr int64_t kFinestSpanMs = 6 * kHourMs;

uint32_t RoundedMs(uint32_t us) { return std::max<uint32_t>(1, (us + 500) / 1000); }

// A span's or an interval's rating as polling rates a row: its median round trip with its loss
// weighed in.
int RatingOf(uint64_t sent, uint64_t lost, const std::optional<uint32_t>& median_us) {
  return median_us ? RateWithLoss(RoundedMs(*median_us), sent, lost) : kRatingNoAnswer;
}

bool SameHost(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

EvidenceFigures FiguresOf(const IntervalSummary& whole, bool estimated) {
  EvidenceFigures f;
  f.sent = whole.count;
  f.lost = whole.lost;
  f.median_us = whole.p50_us;
  f.best_us = whole.min_us;
  f.worst_us = whole.max_us;
  if (whole.jitter) f.jitter_us = whole.jitter->RoundedMeanUs();
  if (whole.bursts) f.longest_burst = whole.bursts->longest;
  f.estimated = estimated;
  return f;
}

// The server's figures: counts and extremes exact; the median exact from the probes where every
// one is kept, else the summaries' estimate.
EvidenceFigures ServerFigures(const RecordRange& range, const RecordChart& chart) {
  IntervalSummary whole;
  bool first = true;
  for (const IntervalSummary& s : chart.intervals) {
    whole = first ? s : MergeSummaries(whole, s);
    first = false;
  }
  EvidenceFigures f = FiguresOf(whole, !range.summaries.empty());
  if (range.summaries.empty()) {
    std::vector<uint32_t> rtts;
    for (const RangeSample& s : range.samples)
      if (s.rtt_us) rtts.push_back(*s.rtt_us);
    std::sort(rtts.begin(), rtts.end());
    if (!rtts.empty()) f.median_us = NearestRankPercentile(rtts, 50);
  }
  return f;
}

// Runs of lost probes among the probes kept; where the span has summaries only, each interval's
// longest run stands at its interval's start.
std::vector<EvidenceBurst> Bursts(const RecordRange& range, const RecordChart& chart) {
  std::vector<EvidenceBurst> found;
  if (!range.samples.empty()) {
    EvidenceBurst run;
    for (const RangeSample& s : range.samples) {
      if (!s.rtt_us) {
        if (run.lost == 0) run.from_ms = s.time_ms;
        run.to_ms = s.time_ms;
        ++run.lost;
      } else if (run.lost) {
        found.push_back(run);
        run = {};
      }
    }
    if (run.lost) found.push_back(run);
  } else {
    for (const IntervalSummary& s : chart.intervals)
      if (s.bursts && s.bursts->longest > 0)
        found.push_back({s.start_ms, s.start_ms + s.length_ms - 1, s.bursts->longest});
  }
  std::erase_if(found, [](const EvidenceBurst& b) { return b.lost < LossBursts::kBurstLength; });
  std::stable_sort(found.begin(), found.end(),
                   [](const EvidenceBurst& a, const EvidenceBurst& b) { return a.lost > b.lost; });
  if (found.size() > kEvidenceBursts) found.resize(kEvidenceBursts);
  return found;
}

int64_t LocalHourStart(int64_t ms) {
  const time_t seconds = static_cast<time_t>(ms / 1000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  const int64_t offset_ms = static_cast<int64_t>(parts.tm_gmtoff) * 1000;
  const int64_t local = ms + offset_ms;
  return local - ((local % kHourMs) + kHourMs) % kHourMs - offset_ms;
}

std::vector<EvidenceHour> Hours(const RecordChart& chart) {
  std::vector<EvidenceHour> hours;
  IntervalSummary merged;
  for (const IntervalSummary& s : chart.intervals) {
    const int64_t start = LocalHourStart(s.start_ms);
    if (hours.empty() || hours.back().start_ms != start) {
      hours.push_back(EvidenceHour{});
      hours.back().start_ms = start;
      merged = s;
    } else {
      merged = MergeSummaries(merged, s);
    }
    EvidenceHour& hour = hours.back();
    hour.sent = merged.count;
    hour.lost = merged.lost;
    hour.median_us = merged.p50_us;
    hour.worst_us = merged.max_us;
  }
  return hours;
}

void RateShares(const RecordChart& chart, EvidenceReport* report) {
  double total = 0;
  for (const IntervalSummary& s : chart.intervals) {
    const int rating = RatingOf(s.count, s.lost, s.p50_us);
    report->rating_share[rating] += static_cast<double>(s.length_ms);
    total += static_cast<double>(s.length_ms);
  }
  if (total > 0)
    for (double& share : report->rating_share) share /= total;
}

void AddHops(const RouteChart& chart, bool estimated, EvidenceReport* report) {
  std::vector<HopSpanFigures> spans;
  for (const RouteLane& lane : chart.lanes) {
    EvidenceHop hop;
    hop.hop = lane.hop;
    hop.addresses = lane.addresses;
    hop.names = lane.names;
    hop.figures = FiguresOf(lane.whole.summary, estimated);
    if (lane.whole.jitter) hop.figures.jitter_us = lane.whole.jitter->RoundedMeanUs();
    if (lane.whole.bursts) hop.figures.longest_burst = lane.whole.bursts->longest;
    report->hops.push_back(std::move(hop));
    spans.push_back(
        {lane.hop, lane.whole.summary.count, lane.whole.summary.lost, lane.whole.summary.p50_us});
  }
  report->loss_begins_hop = WhereLossBegins(spans);
  for (const RouteLane& lane : chart.lanes)
    if (lane.hop == report->loss_begins_hop)
      if (const std::optional<size_t> at = LostAtAddress(lane.whole);
          at && *at < lane.addresses.size())
        report->loss_begins_address = lane.addresses[*at];
  for (size_t i = 0; i < report->hops.size(); ++i) {
    EvidenceHop& hop = report->hops[i];
    hop.loss_begins = hop.hop == report->loss_begins_hop;
    hop.rate_limited = hop.figures.lost >= kLossMinProbes && !LossCarriesOn(spans, i);
  }
}

// The last span that names the host or ran while it was probed tells the machine and its
// address; a span without them (a record from before they were kept) tells nothing.
void AddMachine(const std::vector<RecordSpan>& spans, const std::string& host,
                EvidenceReport* report) {
  const RecordSpan* naming = nullptr;
  const RecordSpan* any = nullptr;
  for (const RecordSpan& span : spans) {  // by their start: the last one wins
    if (span.source.machine.empty() && span.source.local_address.empty()) continue;
    any = &span;
    if (SameHost(span.source.target, host) || SameHost(span.source.entry, host)) naming = &span;
  }
  const RecordSpan* best = naming ? naming : any;
  if (!best) return;
  report->machine = best->source.machine;
  report->local_address = best->source.local_address;
}

// A server both pinged and traced answers in its ping's row and in the trace's last hop: its
// figures are the ping's (each probe counted once), the hop's are in the table of hops.
void KeepPingRows(RecordRange* range) {
  std::vector<bool> ping(range->series.size());
  bool any = false;
  for (size_t i = 0; i < range->series.size(); ++i) any |= ping[i] = range->series[i].key.hop == 0;
  if (!any) return;
  std::erase_if(range->samples, [&](const RangeSample& s) { return !ping[s.series]; });
  std::erase_if(range->summaries, [&](const RangeSummary& s) { return !ping[s.series]; });
}

}  // namespace

EvidenceReport BuildEvidence(const EvidenceRequest& request, const RecordRange& server,
                             const std::optional<RouteRange>& route,
                             const std::vector<RecordSpan>& spans) {
  EvidenceReport report;
  report.host = request.host;
  report.from_ms = request.span.from_ms;
  report.to_ms = request.span.to_ms;
  report.version = request.version;
  report.timeline = BuildRecordChart(server, kEvidenceIntervals);
  report.server = ServerFigures(server, report.timeline);
  report.verdict_rating = RatingOf(report.server.sent, report.server.lost, report.server.median_us);
  RateShares(report.timeline, &report);
  report.bursts = Bursts(server, report.timeline);
  report.hours = Hours(report.timeline);
  if (server.summaries.empty()) {  // every probe kept: each hour's median is its probes' own
    for (EvidenceHour& hour : report.hours) {
      std::vector<uint32_t> rtts;
      for (const RangeSample& s : server.samples)
        if (s.rtt_us && s.time_ms >= hour.start_ms && s.time_ms < hour.start_ms + kHourMs)
          rtts.push_back(*s.rtt_us);
      std::sort(rtts.begin(), rtts.end());
      hour.median_us =
          rtts.empty() ? std::nullopt : std::optional<uint32_t>(NearestRankPercentile(rtts, 50));
    }
  }
  report.link_tests = server.link_tests;
  for (const RangeSeries& s : server.series) {
    if (s.key.address.empty() || report.target_address.find(s.key.address) != std::string::npos)
      continue;
    if (!report.target_address.empty()) report.target_address += ", ";
    report.target_address += s.key.address;
  }
  if (route) {
    report.route = BuildRouteChart(*route, kEvidenceIntervals);
    bool estimated = false;
    for (const RouteHopRange& hop : route->hops) estimated |= !hop.summaries.empty();
    AddHops(report.route, estimated, &report);
    // The chart's whole-span figures merge its intervals' percentiles; where every probe of a
    // hop is kept, its median is the probes' own.
    for (size_t i = 0; i < route->hops.size() && i < report.hops.size(); ++i) {
      const RouteHopRange& hop = route->hops[i];
      if (!hop.summaries.empty()) continue;
      std::vector<uint32_t> rtts;
      for (const RangeSample& s : hop.samples)
        if (s.rtt_us) rtts.push_back(*s.rtt_us);
      std::sort(rtts.begin(), rtts.end());
      report.hops[i].figures.median_us =
          rtts.empty() ? std::nullopt : std::optional<uint32_t>(NearestRankPercentile(rtts, 50));
    }
    report.route_changes = report.route.changes;
    // The chart puts a change found in polled probes at its interval's start; the report gives
    // the time of the new address's first answer where the probes are kept.
    if (!route->changes_recorded) {
      for (RouteChangeMark& change : report.route_changes) {
        for (const RouteHopRange& hop : route->hops) {
          if (hop.hop != change.hop) continue;
          for (const RangeSample& sample : hop.samples) {
            if (sample.time_ms < change.time_ms || !sample.rtt_us) continue;
            if (hop.series[static_cast<size_t>(sample.series)].address != change.new_address)
              continue;
            change.time_ms = sample.time_ms;
            break;
          }
        }
      }
    }
  }
  AddMachine(spans, request.host, &report);
  return report;
}

std::optional<EvidenceReport> GatherEvidence(RecordReader& reader, const EvidenceRequest& request) {
  const TimeSpan span = request.span;
  const RangeDetail detail =
      span.to_ms - span.from_ms > kFinestSpanMs ? RangeDetail::kSummaries : RangeDetail::kFinest;
  std::optional<RecordRange> server = reader.Range(request.host, span.from_ms, span.to_ms, detail);
  if (!server) return std::nullopt;
  KeepPingRows(&*server);
  const auto routes = ReadRoutes(reader);
  if (!routes) return std::nullopt;
  std::optional<RouteRange> route;
  if (const auto found = FindRoute(*routes, request.host)) {
    route = ReadRoute(reader, *found, span.from_ms, span.to_ms, detail);
    if (!route) return std::nullopt;
    if (route->empty()) route.reset();
  }
  // A watched route with no polling of the server: the server is the route's last hop.
  if (server->empty() && route && !route->hops.empty()) {
    const RouteHopRange& last = route->hops.back();
    RecordRange from_route;
    from_route.from_ms = span.from_ms;
    from_route.to_ms = span.to_ms;
    for (const SeriesKey& key : last.series)
      from_route.series.push_back(
          RangeSeries{key, last.summaries.empty() ? span.from_ms : span.to_ms});
    from_route.samples = last.samples;
    from_route.summaries = last.summaries;
    from_route.gaps = route->gaps;
    from_route.link_tests = server->link_tests;
    server = std::move(from_route);
  }
  const auto spans = reader.Spans(span.from_ms, span.to_ms);
  if (!spans) return std::nullopt;
  return BuildEvidence(request, *server, route, *spans);
}

}  // namespace zl

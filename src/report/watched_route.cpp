/*
 * Folds the span's interval summaries, then its single samples, into one tally per hop number, and
 * derives from the tallies where loss begins, which hop is last and which series are the server's.
 * Both loops feed the same tallies and the same flags in has_rows, which is indexed like
 * range.series(). A failed read at any stage gives nullopt, so no partly counted route gets out.
 */
#include "report/watched_route.h"

#include <algorithm>
#include <map>
#include <set>

#include "report/span_figures.h"
#include "watch/where_it_begins.h"

namespace zl {
namespace {

// One hop number's probes over the span, whichever address answered.
struct HopTally {
  uint64_t sent = 0, lost = 0;
  RoundTripHistogram round_trips;
  std::string address;  // the last that answered
  int64_t address_ms = INT64_MIN;
  // Each address's lost probes (a lost probe keeps the address the hop answered from before).
  std::map<std::string, uint64_t> lost_by_address;
  // The address the hop's loss happened at: the one that lost the most, the last that answered
  // where none did or two lost as much.
  const std::string& LossAddress() const {
    // Starts from the last answering address with its own losses, so another must have lost
    // strictly more to displace it: with 2 lost at the last address, one with 5 wins and one with
    // 2 does not. The reference points into this tally and holds only while the tally stays as it
    // is.
    const std::string* most = &address;
    uint64_t most_lost = 0;
    if (auto at = lost_by_address.find(address); at != lost_by_address.end())
      most_lost = at->second;
    for (const auto& [a, lost] : lost_by_address)
      if (!a.empty() && lost > most_lost) {
        most = &a;
        most_lost = lost;
      }
    return *most;
  }
};

}  // namespace

std::optional<WatchedRoute> ReadWatchedRoute(RecordReader& reader, RangeStream& range) {
  WatchedRoute route;
  std::set<std::string> targets;
  for (const RangeSeries& series : range.series())
    if (!series.key.target.empty()) targets.insert(series.key.target);
  for (const std::string& target : targets) {
    auto changes = reader.RouteChanges(target, range.from_ms(), range.to_ms());
    if (!changes) return std::nullopt;
    route.changes.insert(route.changes.end(), changes->begin(), changes->end());
  }
  // The changes were appended target by target, so they need merging by time; at equal times the
  // targets' order stays.
  std::stable_sort(
      route.changes.begin(), route.changes.end(),
      [](const RouteChange& a, const RouteChange& b) { return a.time_ms < b.time_ms; });

  std::map<int, HopTally> hops;
  std::vector<bool> has_rows(range.series().size(), false);
  auto note_address = [&](HopTally& tally, int series, int64_t time_ms) {
    const std::string& address = range.series()[series].key.address;
    // Samples are read after the summaries, so an older row can come later and must not displace a
    // newer address. An equal time does replace it.
    if (address.empty() || time_ms < tally.address_ms) return;
    tally.address = address;
    tally.address_ms = time_ms;
  };
  if (!range.StartSummaries()) return std::nullopt;
  RangeSummary summary;
  StreamStep step;
  while ((step = range.NextSummary(&summary)) == StreamStep::kRow) {
    const IntervalSummary& s = summary.summary;
    HopTally& tally = hops[range.series()[summary.series].key.hop];
    has_rows[static_cast<size_t>(summary.series)] = true;
    tally.sent += s.count;
    tally.lost += s.lost;
    AddSummaryRoundTrips(s, &tally.round_trips);
    // A summary names an address only if at least one of its probes was answered; its start stands
    // for the time.
    if (s.lost < s.count) note_address(tally, summary.series, s.start_ms);
    if (s.lost != 0) tally.lost_by_address[range.series()[summary.series].key.address] += s.lost;
  }
  if (step == StreamStep::kFailed || !range.StartSamples()) return std::nullopt;
  RangeSample sample;
  while ((step = range.NextSample(&sample)) == StreamStep::kRow) {
    HopTally& tally = hops[range.series()[sample.series].key.hop];
    has_rows[static_cast<size_t>(sample.series)] = true;
    ++tally.sent;
    if (sample.rtt_us) {
      tally.round_trips.Add(*sample.rtt_us);
      note_address(tally, sample.series, sample.time_ms);
    } else {
      ++tally.lost;
      ++tally.lost_by_address[range.series()[sample.series].key.address];
    }
  }
  if (step == StreamStep::kFailed) return std::nullopt;

  std::vector<HopSpanFigures> figures;
  for (const auto& [hop, tally] : hops) {
    // Hop 0 must stay out of the figures, since a loss_begins_hop of 0 means that loss begins
    // nowhere.
    if (hop <= 0) continue;
    const auto clamp = [](uint64_t n) {
      // Saturates, as a plain cast would turn 4294967296 probes into 0.
      return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
    };
    figures.push_back(
        {hop, clamp(tally.sent), clamp(tally.lost), tally.round_trips.Percentile(50)});
  }
  route.loss_begins_hop = WhereLossBegins(figures);
  if (route.loss_begins_hop > 0)
    route.loss_begins_address = hops[route.loss_begins_hop].LossAddress();

  route.any_rows = !hops.empty();
  if (route.any_rows) route.last_hop = hops.rbegin()->first;
  route.server_series.assign(has_rows.size(), false);
  std::set<std::string> server_addresses;
  // The last hop's addresses must all be known before other hops are compared, hence two passes.
  // If hop 9 is last and answered from X, a series of X at hop 8 is marked by the second pass.
  for (size_t i = 0; i < has_rows.size(); ++i) {
    const SeriesKey& key = range.series()[i].key;
    if (!has_rows[i] || key.hop != route.last_hop) continue;
    route.server_series[i] = true;
    // An empty address would match every series without one, at whatever hop.
    if (!key.address.empty()) server_addresses.insert(key.address);
  }
  for (size_t i = 0; i < has_rows.size(); ++i) {
    if (has_rows[i] && server_addresses.count(range.series()[i].key.address) != 0)
      route.server_series[i] = true;
  }
  return route;
}

}  // namespace zl

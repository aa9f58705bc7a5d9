/*
 * Matches typed names to recorded series and sets overlapping runs apart, working only from the
 * keys and extents passed in. DestinationSeries decides which rows stand for the host that was
 * probed. MatchingSeries and HostListNames both build on it, so a non-empty name shown for a
 * series also finds that series. Results run parallel to the input or hold indexes into it.
 * AssignLanes stands apart: it merges the parts of each run, then places the runs by start time.
 */
#include "record/series_match.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace zl {
namespace {

// Unlike tolower this does not depend on the locale, and bytes outside A to Z, those of UTF-8 text
// included, pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameRecordName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view EntryLabel(std::string_view entry) {
  const size_t open = entry.find('(');
  if (open == std::string_view::npos) return {};
  // For "Iron Coast (x)" the parenthesis is at 11, so the blank at 10 is trimmed off; "(x)" alone
  // gives an empty label.
  std::string_view label = entry.substr(0, open);
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

std::vector<bool> DestinationSeries(const std::vector<SeriesKey>& series) {
  // Where a ping's row answered, for each entry and host.
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> pinged;
  // This pass has to finish before a trace's hop can be judged, since its ping row may come later
  // in the list. The set's views point into the strings of `series`, and they are compared with
  // letter case.
  for (const SeriesKey& key : series)
    if (key.hop == 0) pinged.emplace(key.entry, key.target, key.address);
  std::vector<bool> destination;
  destination.reserve(series.size());
  for (const SeriesKey& key : series)
    destination.push_back(!(key.entry.empty() && key.target.empty()) &&
                          (key.hop == 0 || pinged.count({key.entry, key.target, key.address})));
  return destination;
}

std::vector<size_t> MatchingSeries(const std::vector<SeriesKey>& series, std::string_view name) {
  std::vector<size_t> found;
  // An empty name would otherwise equal the empty host, entry or target of some keys.
  if (name.empty()) return found;
  const std::vector<bool> destination = DestinationSeries(series);
  for (size_t i = 0; i < series.size(); ++i) {
    const SeriesKey& key = series[i];
    const bool by_row = SameRecordName(key.host, name) || SameRecordName(key.address, name);
    const std::string_view label = EntryLabel(key.entry);
    // Hops of a trace can share its entry and target, so without the destination test a search for
    // the server would also return the routers on the way.
    const bool by_choice = (SameRecordName(key.entry, name) || SameRecordName(key.target, name) ||
                            (!label.empty() && SameRecordName(label, name))) &&
                           destination[i];
    if (by_row || by_choice) found.push_back(i);
  }
  return found;
}

std::vector<std::string> HostListNames(const std::vector<SeriesKey>& series) {
  const std::vector<bool> destination = DestinationSeries(series);
  std::vector<std::string> names;
  names.reserve(series.size());
  for (size_t i = 0; i < series.size(); ++i) {
    const SeriesKey& key = series[i];
    names.push_back(!key.entry.empty() && destination[i] ? key.entry
                    : key.host.empty()                   ? key.address
                                                         : key.host);
  }
  return names;
}

std::vector<int> AssignLanes(const std::vector<RunExtent>& runs) {
  // A run's extent over all its parts.
  std::map<int64_t, RunExtent> whole;
  // A run keeps its lane through the pauses between its parts, so the whole stretch from its first
  // to its last probe counts as taken.
  for (const RunExtent& part : runs) {
    auto [it, made] = whole.emplace(part.run, part);
    if (!made) {
      it->second.first_ms = std::min(it->second.first_ms, part.first_ms);
      it->second.last_ms = std::max(it->second.last_ms, part.last_ms);
    }
  }
  std::vector<RunExtent> order;
  for (const auto& [run, extent] : whole) order.push_back(extent);
  // Equal starts are ordered by run, which keeps the lanes independent of the input's order.
  std::sort(order.begin(), order.end(), [](const RunExtent& a, const RunExtent& b) {
    return std::tie(a.first_ms, a.run) < std::tie(b.first_ms, b.run);
  });
  std::vector<int64_t> lane_ends;  // the last probe of each lane's latest run
  std::map<int64_t, int> lane_of;
  // Each run takes the lowest lane whose last run ended before it began; an end equal to the start
  // still counts as overlap. With runs at 0-100, 50-200 and 150-300, the first takes lane 0, the
  // second lane 1, and the third lane 0 again.
  for (const RunExtent& run : order) {
    size_t lane = 0;
    while (lane < lane_ends.size() && lane_ends[lane] >= run.first_ms) ++lane;
    if (lane == lane_ends.size())
      lane_ends.push_back(run.last_ms);
    else
      lane_ends[lane] = run.last_ms;
    lane_of[run.run] = static_cast<int>(lane);
  }
  std::vector<int> lanes;
  lanes.reserve(runs.size());
  for (const RunExtent& part : runs) lanes.push_back(lane_of[part.run]);
  return lanes;
}

std::string RecorderName(int lane) { return "recorder " + std::to_string(lane + 1); }

}  // namespace zl

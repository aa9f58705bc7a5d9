// Which span of the record a Latency History chart shows: the range chosen in its "Range" list
// (the live line, or the last hour, six hours, day, week or month up to now), a zoom into a span
// of it, and Back through the zooms to the span before each. A range that ends now follows the
// clock and asks to be read again every few seconds; a zoomed span stays where it was put.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "record/range_stream.h"
#include "record/record_tiers.h"

namespace zl {

// The ranges of the "Range" list, in its order.
enum class ChartRange { kLive, kHour, kSixHours, kDay, kWeek, kMonth };

// A range's text in the list and the span of the record it shows (0: the live line).
struct ChartRangeChoice {
  ChartRange range;
  const char* text;
  int64_t span_ms;
};
inline constexpr ChartRangeChoice kChartRanges[] = {
    {ChartRange::kLive, "Live", 0},
    {ChartRange::kHour, "1 hour", kHourMs},
    {ChartRange::kSixHours, "6 hours", 6 * kHourMs},
    {ChartRange::kDay, "24 hours", kDayMs},
    {ChartRange::kWeek, "7 days", 7 * kDayMs},
    {ChartRange::kMonth, "30 days", 30 * kDayMs},
};

class SpanNavigator {
 public:
  // The narrowest span a zoom shows.
  static constexpr int64_t kMinZoomMs = 10'000;
  // How often a range that ends now reads the record again.
  static constexpr int64_t kReadEveryMs = 10'000;

  ChartRange range() const { return range_; }
  bool live() const { return range_ == ChartRange::kLive; }
  bool zoomed() const { return zoomed_; }
  bool CanGoBack() const { return !back_.empty(); }
  // The span last settled (by Follow, a zoom or Back).
  const TimeSpan& span() const { return span_; }

  // Shows `range` afresh: no zoom, nothing to go back to.
  void SetRange(ChartRange range);
  // Zooms into [from_ms, to_ms), widened about its middle to kMinZoomMs; false (and nothing
  // changes) in the live range.
  bool ZoomTo(int64_t from_ms, int64_t to_ms);
  // Zooms into the part of the span between two shares of its width (0 its start, 1 its end),
  // outward to whole milliseconds.
  bool ZoomToShares(double from, double to);
  // Returns to the span before the last zoom; false when there is none.
  bool Back();
  // The span to read now: a range's last span_ms up to now_ms, or the zoom's span as it is.
  // Counts as a read for Due.
  const TimeSpan& Follow(int64_t now_ms);
  // Whether a range that ends now is due to be read again (never while zoomed or live).
  bool Due(int64_t now_ms) const;

 private:
  ChartRange range_ = ChartRange::kLive;
  TimeSpan span_;
  bool zoomed_ = false;
  std::vector<std::pair<TimeSpan, bool>> back_;  // span and whether it was zoomed
  int64_t last_read_ms_ = 0;
};

}  // namespace zl

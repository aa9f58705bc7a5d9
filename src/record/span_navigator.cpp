/*
 * Works out which span a chart reads from the chosen range, the zooms and the clock. Each zoom
 * saves the span together with its zoomed flag, and Back restores both, so leaving the first zoom
 * lets Follow track the clock again.
 */
#include "record/span_navigator.h"

#include <cmath>
#include <tuple>

namespace zl {

void SpanNavigator::SetRange(ChartRange range) {
  range_ = range;
  back_.clear();
  zoomed_ = false;
}

bool SpanNavigator::ZoomTo(int64_t from_ms, int64_t to_ms) {
  if (live()) return false;
  // A zoom to 4000-6000 has its middle at 5000 and becomes 0-10000.
  if (to_ms - from_ms < kMinZoomMs) {
    const int64_t middle = from_ms + (to_ms - from_ms) / 2;
    from_ms = middle - kMinZoomMs / 2;
    to_ms = from_ms + kMinZoomMs;
  }
  back_.push_back({span_, zoomed_});
  zoomed_ = true;
  span_ = TimeSpan{from_ms, to_ms};
  return true;
}

bool SpanNavigator::ZoomToShares(double from, double to) {
  const double span = static_cast<double>(span_.to_ms - span_.from_ms);
  return ZoomTo(span_.from_ms + static_cast<int64_t>(std::floor(from * span)),
                span_.from_ms + static_cast<int64_t>(std::ceil(to * span)));
}

bool SpanNavigator::Back() {
  if (back_.empty()) return false;
  std::tie(span_, zoomed_) = back_.back();
  back_.pop_back();
  return true;
}

const TimeSpan& SpanNavigator::Follow(int64_t now_ms) {
  last_read_ms_ = now_ms;
  // The range's number is the index, so kChartRanges must keep the order of ChartRange.
  if (!zoomed_) span_ = TimeSpan{now_ms - kChartRanges[static_cast<int>(range_)].span_ms, now_ms};
  return span_;
}

bool SpanNavigator::Due(int64_t now_ms) const {
  return !live() && !zoomed_ && now_ms - last_read_ms_ >= kReadEveryMs;
}

}  // namespace zl

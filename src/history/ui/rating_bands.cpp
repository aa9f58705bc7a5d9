#include "history/ui/rating_bands.h"

#include <iterator>

#include "probe/rating_scale.h"

namespace zl {
namespace {

// Far past the last bound of the scale: where the last band begins is found below it.
constexpr uint32_t kScanEndMs = 70000;

// Hue from green to red, lightness falling at every step.
constexpr int kHue[] = {120, 80, 55, 38, 24, 10, 0};

QColor BandColour(int rating) {
  static constexpr int kLightness[] = {236, 222, 208, 194, 178, 160, 142};
  return QColor::fromHsl(kHue[rating], 130, kLightness[rating]);
}

std::vector<RatingBand> ReadScale() {
  std::vector<RatingBand> bands;
  int current = -1;
  for (uint32_t ms = 1; ms < kScanEndMs; ++ms) {
    const int rating = RateResponse(ms);
    if (rating == current || rating < 0 || rating > 6) continue;
    if (!bands.empty()) bands.back().to_ms = ms;
    bands.push_back({rating, bands.empty() ? 0u : ms, UINT32_MAX, BandColour(rating)});
    current = rating;
  }
  return bands;
}

}  // namespace

const std::vector<RatingBand>& RatingBands() {
  static const std::vector<RatingBand> bands = ReadScale();
  return bands;
}

QColor RatingMarkColour(int rating) {
  if (rating < 0 || rating >= static_cast<int>(std::size(kHue))) return QColor(0x40, 0x40, 0x40);
  // Full saturation at a middle lightness, darker toward the poor end as the bands are.
  return QColor::fromHsl(kHue[rating], 255, 100 - 5 * rating);
}

}  // namespace zl

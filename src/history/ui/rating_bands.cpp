#include "history/ui/rating_bands.h"

#include "probe/rating_scale.h"

namespace zl {
namespace {

// Far past the last bound of the scale: where the last band begins is found below it.
constexpr uint32_t kScanEndMs = 70000;

QColor BandColour(int rating) {
  // Hue from green to red, lightness falling at every step.
  static constexpr int kHue[] = {120, 80, 55, 38, 24, 10, 0};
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

}  // namespace zl

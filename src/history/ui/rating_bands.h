// The rating scale's bands as ranges of round trips, with their chart colours: from a light
// green for "excellent" to a dark red for "extremely poor", darker with every step, so that the
// bands read apart without telling colours apart.
#pragma once

#include <QColor>
#include <cstdint>
#include <vector>

namespace zl {

struct RatingBand {
  int rating;        // 0 excellent .. 6 extremely poor
  uint32_t from_ms;  // first round trip of the band
  uint32_t to_ms;    // first round trip past it
  QColor colour;
};

// Read off the rating scale itself, so the chart never disagrees with the list's icons.
const std::vector<RatingBand>& RatingBands();

// The colour of a mark that stands for a rating (a Link Test's star), drawn over the bands: the
// band's hue, strong and dark enough to stand out of any band, where a darkened band colour
// reads as grey. Rating 7, no answer, is a dark grey.
QColor RatingMarkColour(int rating);

}  // namespace zl

// The colour the route watch gives a rating: green for "excellent" through yellow to a dark red
// for "extremely poor", and grey for no answer; each step also darker than the one before, so
// that the ratings read apart without telling colours apart.
#pragma once

#include <QColor>

namespace zl {

// rating: probe/rating_scale.h's 0..6; 7 (and anything else) is no answer.
QColor RatingColour(int rating);

}  // namespace zl

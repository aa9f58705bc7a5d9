// Where a saved window rectangle goes on the screens there are now: onto the screen that holds
// most of it (or the nearest one, when the screen it was on is gone), moved, and shrunk if need
// be, to lie inside that screen's work area.
#pragma once

#include <QRect>
#include <vector>

namespace zl {

// saved and work_areas in desktop coordinates; the first work area wins a tie (put the primary
// screen's first). With no work areas the rectangle stays as saved.
QRect PlaceOnScreens(const QRect& saved, const std::vector<QRect>& work_areas);

}  // namespace zl

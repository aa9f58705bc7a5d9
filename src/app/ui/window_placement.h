// Where a saved window rectangle goes on the screens there are now. A window the user can still
// reach stays exactly where it was left, even partly off an edge; one the user could not reach
// (its title bar off every screen, say after a screen was unplugged) is moved onto the screen
// that holds most of it, or the nearest one, inside that screen's work area.
#pragma once

#include <QRect>
#include <vector>

namespace zl {

// How much of the title bar must be on a screen for the user to drag the window by it.
inline constexpr int kReachableTitleWidth = 40;

// Whether the user can take hold of the window `rect`: its top edge, where the title bar lies,
// is inside one work area from top to bottom, and at least kReachableTitleWidth pixels of that
// edge (all of it, for a narrower window) lie within that area's left and right.
bool IsReachable(const QRect& rect, const std::vector<QRect>& work_areas);

// saved and work_areas in desktop coordinates; the first work area wins a tie (put the primary
// screen's first). A window wider or taller than the work area that holds most of it (or is
// nearest) is first shrunk to that area's width or height and lined up with its edges along that
// dimension. What is then reachable stays where it is; anything else is moved inside that area.
// With no work areas the rectangle stays as saved.
QRect PlaceOnScreens(const QRect& saved, const std::vector<QRect>& work_areas);

}  // namespace zl

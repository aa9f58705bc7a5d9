// Where a window goes on the screens there are now: a saved rectangle restored, or a window that
// has just grown. A window keeps its place where it lies within the screens' work areas, or no
// more than a few pixels past their edges (the user may have left it so); one that does not fit
// (its status line below the screen, its title bar off every screen, say after the scale or the
// screens changed) is moved onto the screen that holds most of it, or the nearest one, and shrunk
// if need be, so that all of it lies inside that screen's work area.
#pragma once

#include <QMargins>
#include <QRect>
#include <vector>

namespace zl {

// How far past a work area's edge a window may stand and still stay where it was left.
inline constexpr int kEdgeAllowance = 8;

// `client` is the window's own rectangle, `frame` the window manager's frame around it (title bar
// and borders; empty where there is none or it is not known yet); work areas in desktop
// coordinates, the one to win a tie first (the primary screen's). The window fits when every part
// of its frame lies within the work areas, up to kEdgeAllowance past them. Otherwise the frame
// is shrunk to the width or height of the work area holding most of it (or the nearest) where it
// is larger, and moved by as little as it takes to lie inside that area. Returns the client
// rectangle; with no work areas, `client` as it is.
QRect PlaceOnScreens(const QRect& client, const std::vector<QRect>& work_areas,
                     const QMargins& frame = {});

}  // namespace zl

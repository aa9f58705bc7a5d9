// Where a window that belongs to another one opens: beside its owner on the owner's screen, so
// the eye does not have to look for it in a corner, and a little further down for each one of its
// kind already open, so none hides another.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace zl {

// The gap between the owner and the window, and the step of each cascade.
inline constexpr int kBesideGap = 8;
inline constexpr int kCascadeStep = 28;

// The top left corner for a window of `size` (its frame) opened by `owner` (the owner's frame),
// inside `work_area` (the owner's screen's): to the owner's right where it fits, else to its
// left, else over the owner, `cascade` steps down (and, over the owner, right). The window stays
// inside the work area; one larger than it keeps the area's top left corner.
QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& work_area, int cascade);

// The frame of a window of client size `size` that is not shown yet, taken to be as thick as the
// frame the window manager gave `shown`.
inline QSize WithFrameLike(const QWidget& shown, const QSize& size) {
  return size + (shown.frameGeometry().size() - shown.size());
}

}  // namespace zl

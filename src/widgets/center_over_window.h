// Places a window over the middle of another one, kept on the screen: used for dialogs that
// should appear over the window that opened them.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace zl {

// Top-left corner for `window` centred over `reference`, then pushed inside `desktop`: first
// onto its left/top edge, then back from its right/bottom edge, so a window larger than the
// desktop ends flush with the right or bottom edge.
QPoint CenteredPosition(const QRect& window, const QRect& reference, const QRect& desktop);

// Moves `window` (without resizing it) over the middle of `reference` within the geometry of
// the reference's screen, and raises it.
void CenterOverWindow(QWidget* window, QWidget* reference);

}  // namespace zl

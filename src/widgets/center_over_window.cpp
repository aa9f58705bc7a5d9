/*
 * Computes where a window must stand to be centred over another and kept on the screen, and moves
 * it there. The arithmetic is kept apart from the widgets, so it works on plain rectangles.
 */
#include "widgets/center_over_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zl {

QPoint CenteredPosition(const QRect& window, const QRect& reference, const QRect& desktop) {
  const int width = window.width();
  const int height = window.height();
  // A 200 wide window over a 400 wide reference at left 100 gets x = 100 + 100 = 200.
  int x = reference.left() + (reference.width() - width) / 2;
  int y = reference.top() + (reference.height() - height) / 2;
  // QRect's right() is the last pixel inside; the edge the window may reach is one beyond it.
  const int desktop_right = desktop.left() + desktop.width();
  const int desktop_bottom = desktop.top() + desktop.height();
  if (x < desktop.left()) x = desktop.left();
  // This check runs second and so wins: on a desktop from 0 to 1000, a 1200 wide window ends at x
  // = -200.
  if (x + width > desktop_right) x = desktop_right - width;
  if (y < desktop.top()) y = desktop.top();
  if (y + height > desktop_bottom) y = desktop_bottom - height;
  return {x, y};
}

void CenterOverWindow(QWidget* window, QWidget* reference) {
  if (window == nullptr || reference == nullptr) return;
  QScreen* screen = reference->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  window->move(
      CenteredPosition(window->frameGeometry(), reference->frameGeometry(), screen->geometry()));
  window->raise();
}

}  // namespace zl

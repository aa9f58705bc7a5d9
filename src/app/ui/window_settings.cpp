#include "app/ui/window_settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <vector>

#include "app/ui/window_placement.h"

namespace zl {
namespace {

// Saved positions count from the primary screen's work area, so they name one place on the
// whole desktop whatever screen the window was on.
QRect PrimaryWorkArea() {
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->availableGeometry() : QRect();
}

std::vector<QRect> WorkAreas() {
  std::vector<QRect> work_areas;
  if (QScreen* primary = QGuiApplication::primaryScreen())
    work_areas.push_back(primary->availableGeometry());
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) work_areas.push_back(s->availableGeometry());
  return work_areas;
}

}  // namespace

QMargins FrameMarginsOf(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  if (frame != client) {
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
  }
  // Not framed yet: as much as a title bar takes, so that a window placed now keeps its title
  // on the screen; the true frame is looked at again once the window has it.
  const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  return {1, title, 1, 1};
}

QSize FitOnScreens(QWidget& window) {
  const QRect client = window.geometry();
  const QRect placed = PlaceOnScreens(client, WorkAreas(), FrameMarginsOf(window));
  if (placed != client) window.setGeometry(placed);
  return client.size();
}

QSize PlaceSaved(QWidget& window, const WindowValues& v, DialogBaseUnits units) {
  const QRect origin = PrimaryWorkArea();
  const QRect saved(origin.x() + v.SignedLeft(), origin.y() + v.SignedTop(),
                    DialogUnitsToPixelsX(v.width, units), DialogUnitsToPixelsY(v.height, units));
  window.setGeometry(PlaceOnScreens(saved, WorkAreas(), FrameMarginsOf(window)));
  return saved.size();
}

void WantedSize::Note(QSize wanted, QSize given) {
  // A window still at the size a fit gave it asked for what it asked for before.
  if (given_.isValid() && wanted == given_) wanted = wanted_;
  if (given == wanted) return;
  wanted_ = wanted;
  given_ = given;
}

QSize WantedSize::ToSave(QSize now) const {
  return given_.isValid() && now == given_ ? wanted_ : now;
}

WindowValues SavedPlacement(const QRect& r, DialogBaseUnits units) {
  const QRect avail = PrimaryWorkArea();
  WindowValues v;
  v.width = PixelsToDialogUnitsX(static_cast<uint16_t>(r.width()), units);
  v.height = PixelsToDialogUnitsY(static_cast<uint16_t>(r.height()), units);
  v.left = static_cast<uint16_t>(r.x() - avail.x());
  v.top = static_cast<uint16_t>(r.y() - avail.y());
  return v;
}

void ApplyColumnWidths(QTreeWidget& list, const LoadedSettings& loaded, DialogBaseUnits units) {
  for (int c = 0; c < kResultColumns; ++c)
    if (loaded.column_widths_du[c])
      list.setColumnWidth(c, DialogUnitsToPixelsX(*loaded.column_widths_du[c], units));
}

std::array<uint16_t, kResultColumns> ColumnWidthsDu(const QTreeWidget& list,
                                                    DialogBaseUnits units) {
  std::array<uint16_t, kResultColumns> widths{};
  for (int c = 0; c < kResultColumns; ++c)
    widths[c] = PixelsToDialogUnitsX(static_cast<uint16_t>(list.columnWidth(c)), units);
  return widths;
}

}  // namespace zl

// What the main window keeps between sessions, on the window's side: its place and size,
// saved relative to the primary screen's work area and put back onto the screens there are now,
// and its columns' widths in the list's dialog units.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>

#include "core/dialog_unit_conversion.h"
#include "core/result_list.h"
#include "settings/settings_store.h"

class QTreeWidget;
class QWidget;

namespace zl {

// The window manager's frame around `window`; before the window has one, an allowance for a
// title bar.
QMargins FrameMarginsOf(const QWidget& window);
// Moves, and if need be shrinks, the window so that it lies within the screens' work areas.
// Returns its size before.
QSize FitOnScreens(QWidget& window);
// Puts the window where the settings file left it, as far as the screens allow. Returns the
// size the file asked for.
QSize PlaceSaved(QWidget& window, const WindowValues& saved, DialogBaseUnits units);

// The size a window asked for where the screens gave it less (a small screen, a large scale):
// saved in place of the smaller one for as long as the window keeps that, so that it comes back
// at its own size where the screens have the room. A size the user gives it is saved as it is.
class WantedSize {
 public:
  // After a fit or a placement: the window asked for `wanted` and has `given`.
  void Note(QSize wanted, QSize given);
  // The size to save of a window whose size, neither maximised nor minimised, is `now`.
  QSize ToSave(QSize now) const;

 private:
  QSize wanted_;
  QSize given_;
};
// The placement to save of a window whose last rectangle, neither maximised nor minimised, is
// `restored`.
WindowValues SavedPlacement(const QRect& restored, DialogBaseUnits units);

// The list's columns at the widths the settings file names (others keep theirs).
void ApplyColumnWidths(QTreeWidget& list, const LoadedSettings& loaded, DialogBaseUnits units);
std::array<uint16_t, kResultColumns> ColumnWidthsDu(const QTreeWidget& list,
                                                    DialogBaseUnits units);

}  // namespace zl

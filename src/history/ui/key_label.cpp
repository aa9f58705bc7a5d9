/*
 * Recomputes the text's height on each resize and sets the minimum only when that height has
 * changed.
 */
#include "history/ui/key_label.h"

#include <QResizeEvent>

namespace zl {

void KeyLabel::Fit() {
  const int needed = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
  if (needed != minimumHeight()) setMinimumHeight(needed);
}

void KeyLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  Fit();
}

}  // namespace zl

/*
 * Makes an ordinary QLabel behave as a link without subclassing it. A LinkLabel is a child of its
 * label and filters the label's events: it paints text itself, follows the left button through
 * pressed_, and emits clicked when the button is released over the label. MakeLinkLabel attaches
 * one and FindLinkLabel gets it back through the parent and child relation, so no separate list is
 * kept.
 */
#include "widgets/link_label.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace zl {
namespace {

constexpr char kHandCursorResource[] = ":/artwork/hand_cursor.png";  // drawn at build time
constexpr int kHandCursorSize = 32;
constexpr QPoint kHandCursorHotSpot(5, 0);  // the tip of the index finger

bool IsPictureLabel(const QLabel& label) {
  return !label.pixmap().isNull() || !label.picture().isNull() || label.movie() != nullptr;
}

}  // namespace

QCursor HandCursor() {
  const QPixmap picture(QString::fromLatin1(kHandCursorResource));
  // A picture that is missing or of another size would not fit the hot spot, so the system's
  // pointing hand is used instead.
  if (picture.size() == QSize(kHandCursorSize, kHandCursorSize))
    return QCursor(picture, kHandCursorHotSpot.x(), kHandCursorHotSpot.y());
  return QCursor(Qt::PointingHandCursor);
}

LinkLabel::LinkLabel(QLabel* label, const QColor& colour)
    : QObject(label), label_(label), colour_(colour) {
  setObjectName(QStringLiteral("link_label"));
  label_->setCursor(HandCursor());
  label_->installEventFilter(this);
  label_->update();
}

QColor LinkLabel::ShownColour() const {
  if (!pressed_) return colour_;
  // Each channel is inverted while pressed: blue (0, 0, 255) shows as yellow (255, 255, 0).
  return QColor(255 - colour_.red(), 255 - colour_.green(), 255 - colour_.blue());
}

bool LinkLabel::PaintsAsLink() const {
  return !IsPictureLabel(*label_) && !label_->text().isEmpty();
}

void LinkLabel::Paint() {
  QPainter painter(label_);
  QFont font = label_->font();
  font.setUnderline(true);
  painter.setFont(font);
  painter.setPen(ShownColour());
  // Like the label's own text: its horizontal alignment, from the top, wrapped if it wraps.
  int flags = static_cast<int>(label_->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
  if (label_->wordWrap()) flags |= Qt::TextWordWrap;
  painter.drawText(label_->contentsRect(), flags, label_->text());
}

bool LinkLabel::IsOnLabel(const QPointF& position) const {
  return position.x() >= 0 && position.y() >= 0 && position.x() <= label_->width() &&
         position.y() <= label_->height();
}

void LinkLabel::SetPressed(bool pressed) {
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  // update() would only queue the painting.
  label_->repaint();  // at once: the press must show before the click's action starts
}

bool LinkLabel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != label_) return false;
  switch (event->type()) {
    case QEvent::Paint:
      if (!PaintsAsLink()) return false;  // pictures and empty labels paint as they always do
      Paint();
      // True keeps the event from the label, which would otherwise draw its own text over the
      // link.
      return true;
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) SetPressed(true);
      break;
    }
    case QEvent::MouseMove: {
      // Dragged off while held: the press no longer counts.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Dragging back onto the label does not restore the press; only a new button press does.
      if (pressed_ && !IsOnLabel(mouse->position())) SetPressed(false);
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && pressed_) {
        // Cleared before the signal, so the label looks released and its state is settled while
        // the connected slots run.
        SetPressed(false);
        if (IsOnLabel(mouse->position())) emit clicked();
      }
      break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
      // A hidden label may never see the release, so the press is dropped here.
      SetPressed(false);
      break;
    default:
      break;
  }
  // Events other than a painted link still go on to the label.
  return false;
}

bool MakeLinkLabel(QDialog* dialog, QLabel* label, const QColor& colour) {
  if (dialog == nullptr || label == nullptr || !dialog->isAncestorOf(label)) return false;
  // Such a label gets no mouse events, so it could never be clicked.
  if (label->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
  // A second filter on the same label would emit its own clicked for the same press.
  if (FindLinkLabel(label) != nullptr) return false;
  new LinkLabel(label, colour);  // owned by the label
  return true;
}

LinkLabel* FindLinkLabel(QLabel* label) {
  if (label == nullptr) return nullptr;
  // Only direct children count, so a link on a label nested inside this one is not mistaken for
  // its own.
  return label->findChild<LinkLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace zl

// Hyperlink labels: turns an ordinary text label of a dialog into a clickable link, painted
// underlined in a link colour, with a pointing-hand cursor, and in the inverted colour while the
// left button is held on it.
#pragma once

#include <QColor>
#include <QCursor>
#include <QObject>

class QDialog;
class QLabel;

namespace zl {

// The link behaviour of one label. It lives as a child of its label, so it goes with it.
class LinkLabel : public QObject {
  Q_OBJECT

 public:
  bool pressed() const { return pressed_; }
  QColor colour() const { return colour_; }
  // The colour the text is drawn in now: the link colour, inverted while pressed.
  QColor ShownColour() const;

 signals:
  // The left button went down and came up again on the label.
  void clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend bool MakeLinkLabel(QDialog* dialog, QLabel* label, const QColor& colour);
  LinkLabel(QLabel* label, const QColor& colour);

  bool PaintsAsLink() const;
  void Paint();
  void SetPressed(bool pressed);
  // The label's own rectangle; a point on its right or bottom edge still counts as on it.
  bool IsOnLabel(const QPointF& position) const;

  QLabel* label_;
  QColor colour_;
  bool pressed_ = false;
};

// Makes `label`, a label inside `dialog`, a link of `colour`. False, with the label left as it
// was, when there is no label, it is not in the dialog, it takes no mouse clicks
// (Qt::WA_TransparentForMouseEvents), or it already is a link.
bool MakeLinkLabel(QDialog* dialog, QLabel* label, const QColor& colour);

// The link behaviour of a label, or nullptr when it is no link.
LinkLabel* FindLinkLabel(QLabel* label);

// The pointing hand of Zephlink's artwork (hot spot on the finger tip), or the system's pointing
// hand when the artwork is missing.
QCursor HandCursor();

}  // namespace zl

/*
 * Builds the About box and runs it modally. The constructor creates the labels and the button
 * first, measures the captions to settle the dialog unit, and only then places everything by fixed
 * coordinates. The mail and web labels are then made clickable, and their clicks go through Open,
 * which uses the caller's opener or else the desktop's.
 */
#include "widgets/about_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <iterator>
#include <utility>

#include "core/endpoints.h"
#include "widgets/center_over_window.h"
#include "widgets/dialog_units.h"
#include "widgets/link_label.h"

namespace zl {
namespace {

// The program icon's pictures, drawn at build time, by their width in pixels.
constexpr std::pair<int, const char*> kProgramIconPictures[] = {
    {16, ":/artwork/zephlink_16.png"},
    {32, ":/artwork/zephlink_32.png"},
    {64, ":/artwork/zephlink_64.png"},
    {128, ":/artwork/zephlink_64@2x.png"}};
const QColor kLinkColour(0, 0, 255);

// The smallest picture at least as large as asked (else the largest), scaled to the size.
QPixmap ProgramIcon(const QSize& size) {
  // Takes the first match, so the table must stay in ascending width: 40 picks the 64 pixel
  // picture.
  const auto* chosen =
      std::find_if(std::begin(kProgramIconPictures), std::end(kProgramIconPictures),
                   [&](const auto& p) { return p.first >= size.width(); });
  // Nothing is wide enough, so step back from the end to the last entry: 200 picks the 128 pixel
  // picture, scaled up.
  if (chosen == std::end(kProgramIconPictures)) --chosen;
  const QPixmap picture(QString::fromLatin1(chosen->second));
  // If the picture cannot be loaded, the application's window icon takes its place.
  if (picture.isNull()) return QApplication::windowIcon().pixmap(size);
  return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QLabel* MakeLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setAccessibleName(text);
  return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* owner, LinkOpener opener)
    : QDialog(owner), opener_(std::move(opener)) {
  setWindowTitle(QStringLiteral("About Zephlink"));
  setAccessibleName(windowTitle());
  icon_label_ = new QLabel(this);
  icon_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  icon_label_->setAccessibleName(QStringLiteral("Zephlink"));
  version_label_ = MakeLabel(this, QStringLiteral("Zephlink          Version 1.00"));
  version_label_->setAlignment(Qt::AlignCenter);
  version_label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QLabel* credit = MakeLabel(this, QString::fromUtf8(kAboutCreditLine));
  mail_link_ = MakeLabel(this, QString::fromUtf8(kAboutMailAddress));
  web_link_ = MakeLabel(this, QString::fromUtf8(kAboutWebAddress));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  ok->setAccessibleName(ok->text());
  connect(ok, &QPushButton::clicked, this, [this] { done(0); });

  const std::pair<QLabel*, QRect> captions[] = {{version_label_, {35, 10, 95, 10}},
                                                {credit, {23, 30, 116, 8}},
                                                {mail_link_, {23, 40, 76, 8}},
                                                {web_link_, {23, 50, 115, 8}}};
  DialogUnits units(font());
  // Widen can only raise the unit, so after this loop it suits all four captions. It must finish
  // before the first Rect call, or boxes placed earlier would use a smaller unit than later ones.
  for (const auto& [label, box] : captions) units.Widen(label->sizeHint().width(), box.width());
  for (const auto& [label, box] : captions) {
    label->setGeometry(units.Rect(box.x(), box.y(), box.width(), box.height()));
  }
  const QRect icon_box = units.Rect(5, 10, 18, 20);
  icon_label_->setGeometry(icon_box);
  // The box need not be square in pixels, so the shorter side sets the picture's size.
  const int icon_side = std::min(icon_box.width(), icon_box.height());
  icon_label_->setPixmap(ProgramIcon(QSize(icon_side, icon_side)));
  ok->setGeometry(units.Rect(56, 100, 50, 14));
  // No layout manager would move the children on a resize, so the size is fixed.
  setFixedSize(units.Size(162, 121));

  MakeLinkLabel(this, web_link_, kLinkColour);
  MakeLinkLabel(this, mail_link_, kLinkColour);
  // FindLinkLabel finds the object MakeLinkLabel has just attached, so these connections must come
  // after both calls above; before them it would return null.
  connect(FindLinkLabel(mail_link_), &LinkLabel::clicked, this,
          [this] { Open(QUrl(QStringLiteral("mailto:") + QString::fromUtf8(kAboutMailAddress))); });
  connect(FindLinkLabel(web_link_), &LinkLabel::clicked, this,
          [this] { Open(QUrl(QString::fromUtf8(kAboutWebAddress))); });

  // Done last, because the position is worked out from the dialog's final size.
  CenterOverWindow(this, owner);
}

void AboutDialog::Open(const QUrl& link) const {
  if (opener_) {
    opener_(link);
  } else {
    QDesktopServices::openUrl(link);  // a link the desktop cannot open is not worth a message
  }
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog's own handler would close the box on Escape, so the key is accepted here and not
  // passed on. Other keys still reach it, which lets Enter press the default button.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void RunAboutDialog(QWidget* owner) {
  // exec() returns once the box is closed, and the dialog is destroyed on return rather than
  // staying with its owner.
  AboutDialog dialog(owner);
  dialog.exec();
}

}  // namespace zl

#include "hostinfo/ui/extended_info_dialog.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTextCursor>

#include "hostinfo/line_ends.h"
#include "widgets/dialog_units.h"

namespace zl {
namespace {

// WHOIS servers answer in whatever 8-bit text they keep; UTF-8 when it is valid, else Latin-1,
// so that no byte turns into a replacement glyph.
QString DecodeText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) {
    text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  return text;
}

// "Courier New" in the view's own size; where the system has no fixed-pitch face of that name,
// its general fixed-pitch font.
QFont FixedPitchFont(const QFont& base) {
  QFont font = base;
  // No style hint: with one, fontconfig prefers its generic monospace face to the metric
  // twin of Courier New that the report columns were laid out with.
  font.setFamily(QStringLiteral("Courier New"));
  if (QFontInfo(font).fixedPitch()) return font;
  QFont fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (base.pointSizeF() > 0) fallback.setPointSizeF(base.pointSizeF());
  return fallback;
}

}  // namespace

ExtendedInfoDialog::ExtendedInfoDialog(QWidget* owner, const std::string& text) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Extended Information"));
  setAccessibleName(windowTitle());
  const DialogUnits units(font());
  setFixedSize(units.Size(370, 250));

  view_ = new QPlainTextEdit(this);
  view_->setGeometry(units.Rect(0, 5, 370, 220));
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  view_->setFont(FixedPitchFont(view_->font()));
  // One dialog unit: a tab moves on by a quarter of a character, as the reports expect.
  view_->setTabStopDistance(units.OneX());
  view_->setPlainText(DecodeText(LinesForDisplay(text)));
  view_->setAccessibleName(windowTitle());
  // A read-only text has no use for a tab character: Tab goes on to the buttons.
  view_->setTabChangesFocus(true);
  view_->installEventFilter(this);

  copy_button_ = new QPushButton(QStringLiteral("&Copy to Clipboard"), this);
  copy_button_->setGeometry(units.Rect(152, 230, 65, 14));
  copy_button_->setAccessibleName(QStringLiteral("Copy to Clipboard"));
  connect(copy_button_, &QPushButton::clicked, this, &ExtendedInfoDialog::CopyToClipboard);

  close_button_ = new QPushButton(QStringLiteral("&Close"), this);
  close_button_->setGeometry(units.Rect(315, 230, 50, 14));
  close_button_->setDefault(true);
  close_button_->setAccessibleName(QStringLiteral("Close"));
  connect(close_button_, &QPushButton::clicked, this, [this] { done(0); });

  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void ExtendedInfoDialog::Show(QWidget* owner, const std::string& text) {
  ExtendedInfoDialog dialog(owner, text);
  dialog.exec();
}

void ExtendedInfoDialog::CopyToClipboard() {
  QGuiApplication::clipboard()->setText(view_->toPlainText());
  QTextCursor cursor = view_->textCursor();
  cursor.movePosition(QTextCursor::Start);
  view_->setTextCursor(cursor);
}

void ExtendedInfoDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool ExtendedInfoDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the text belongs to the text: it must not press the default button.
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace zl

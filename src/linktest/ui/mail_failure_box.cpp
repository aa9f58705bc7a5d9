/*
 * Builds the dialog that offers a report for copying when it could not be mailed. The constructor
 * does nearly all the work: it makes the report's text once, through the same function that fills
 * the mailto: link, and adds the address, the saved file's place and the folder button only where
 * there is something to show. Later clicks use what was kept then: the copy button the stored
 * text, the folder button a captured URL.
 */
#include "linktest/ui/mail_failure_box.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "linktest/report_mail.h"

namespace zl {
namespace {

// Line ends where the user pastes the text: this desktop's.
constexpr char kDesktopLineEnd[] = "\n";

QLabel* MakeLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  // A label left to detect the format itself could read markup in an address or a path; as plain
  // text it shows every character as it is.
  label->setTextFormat(Qt::PlainText);
  label->setAccessibleName(text);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, const char* spoken) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setAccessibleName(QString::fromLatin1(spoken));
  return button;
}

}  // namespace

QString AttachReportText(const QString& saved_report) {
  return QStringLiteral(
             "A mail cannot carry the report's file: attach it yourself. It is saved in %1.")
      .arg(QDir::toNativeSeparators(saved_report));
}

MailFailureBox::MailFailureBox(QWidget* owner, const LinkReportParts& report,
                               const QString& saved_report,
                               std::function<void(const QUrl&)> open_folder)
    : QDialog(owner), text_(QString::fromStdString(ReportMailText(report, kDesktopLineEnd))) {
  setWindowTitle(QStringLiteral("E-Mail Report"));
  setAccessibleName(windowTitle());

  const QString mailbox = QString::fromStdString(ReportMailRecipient(report));
  message_ = MakeLabel(this, QStringLiteral("No mail program could take the report."));
  QLabel* hint = MakeLabel(
      this, mailbox.isEmpty()
                ? QStringLiteral("You can copy the report and mail it yourself.")
                : QStringLiteral("You can copy the report and mail it yourself to the support "
                                 "address:"));
  setAccessibleDescription(message_->text() + QLatin1Char(' ') + hint->text());

  auto* icon = new QLabel(this);
  const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()
                      ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                      .pixmap(QSize(icon_size, icon_size), devicePixelRatio()));
  icon->setAccessibleName(QStringLiteral("Warning"));

  auto* layout = new QGridLayout(this);
  // Ties the dialog to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The icon spans the four rows the labels can take; row 2 stays empty without an address and row
  // 3 without a saved file, and the buttons follow in row 4.
  layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
  layout->addWidget(message_, 0, 1);
  layout->addWidget(hint, 1, 1);
  if (!mailbox.isEmpty()) {
    // Selectable, by mouse and by keyboard: the user takes it into a mail of their own.
    address_ = MakeLabel(this, mailbox);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(address_, 2, 1);
  }
  if (!saved_report.isEmpty()) {
    saved_text_ = MakeLabel(this, AttachReportText(saved_report));
    saved_text_->setWordWrap(true);
    layout->addWidget(saved_text_, 3, 1);
  }
  layout->setColumnStretch(1, 1);
  layout->setHorizontalSpacing(layout->horizontalSpacing() * 2);

  copy_button_ = MakeButton(this, "&Copy Report", "Copy Report");
  close_button_ = MakeButton(this, "&Close", "Close");
  copy_button_->setDefault(true);
  auto* buttons = new QDialogButtonBox(this);
  // An ActionRole button makes the button box emit neither accepted nor rejected, so a click on it
  // leaves the dialog open; only the RejectRole button leads to reject().
  buttons->addButton(copy_button_, QDialogButtonBox::ActionRole);
  if (saved_text_) {
    folder_button_ = MakeButton(this, "&Open Folder", "Open Folder");
    buttons->addButton(folder_button_, QDialogButtonBox::ActionRole);
    // The folder that holds the file, not the file itself: /home/u/report.txt gives /home/u.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(saved_report).absolutePath());
    // The click comes after the constructor has returned, so the callback and the URL are captured
    // by value. With an empty callback the button does nothing.
    connect(folder_button_, &QPushButton::clicked, this, [open_folder, folder] {
      if (open_folder) open_folder(folder);
    });
  }
  buttons->addButton(close_button_, QDialogButtonBox::RejectRole);
  connect(copy_button_, &QPushButton::clicked, this, &MailFailureBox::CopyReport);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons, 4, 0, 1, 2);
  copy_button_->setFocus();
}

void MailFailureBox::CopyReport() { QGuiApplication::clipboard()->setText(text_); }

}  // namespace zl

// What E-Mail Report shows when no mail program took the report: the support address to write
// to, and the report to copy, so that the user can still send it by hand; where the report was
// saved as a file too, where that file is, with its folder a click away.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

#include "linktest/link_report.h"

class QLabel;
class QPushButton;

namespace zl {

class MailFailureBox : public QDialog {
  Q_OBJECT

 public:
  // `report` is the Link Test's report; the box keeps what it needs of it. `saved_report`: the
  // report's file, "" when none was saved; `open_folder` shows its folder.
  MailFailureBox(QWidget* owner, const LinkReportParts& report, const QString& saved_report = {},
                 std::function<void(const QUrl&)> open_folder = {});

  QLabel* message() const { return message_; }
  // The support address; null when the report names none.
  QLabel* address() const { return address_; }
  QPushButton* copy_button() const { return copy_button_; }
  QPushButton* close_button() const { return close_button_; }
  // Where the report's file is, and the button that opens its folder; null when none was saved.
  QLabel* saved_text() const { return saved_text_; }
  QPushButton* folder_button() const { return folder_button_; }

  // "&Copy Report": the text the mail would have carried, in the desktop's line ends. The box
  // stays open, so that the address can still be copied after it.
  void CopyReport();

 private:
  const QString text_;
  QLabel* message_;
  QLabel* address_ = nullptr;
  QLabel* saved_text_ = nullptr;
  QPushButton* folder_button_ = nullptr;
  QPushButton* copy_button_;
  QPushButton* close_button_;
};

// What a box says of a saved report's file beside a mail, which cannot carry it.
QString AttachReportText(const QString& saved_report);

}  // namespace zl

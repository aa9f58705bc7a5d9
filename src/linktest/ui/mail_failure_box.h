// What E-Mail Report shows when no mail program took the report: the support address to write
// to, and the report to copy, so that the user can still send it by hand.
#pragma once

#include <QDialog>
#include <string>

#include "linktest/link_report.h"

class QLabel;
class QPushButton;

namespace zl {

class MailFailureBox : public QDialog {
  Q_OBJECT

 public:
  // `report` is the Link Test's report; the box keeps what it needs of it.
  MailFailureBox(QWidget* owner, const LinkReportParts& report);

  QLabel* message() const { return message_; }
  // The support address; null when the report names none.
  QLabel* address() const { return address_; }
  QPushButton* copy_button() const { return copy_button_; }
  QPushButton* close_button() const { return close_button_; }

  // "&Copy Report": the text the mail would have carried, in the desktop's line ends. The box
  // stays open, so that the address can still be copied after it.
  void CopyReport();

 private:
  const QString text_;
  QLabel* message_;
  QLabel* address_ = nullptr;
  QPushButton* copy_button_;
  QPushButton* close_button_;
};

}  // namespace zl

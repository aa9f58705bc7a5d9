// The information view: a large read-only fixed-pitch text (a WHOIS answer, the link report)
// that the user can read and copy to the clipboard.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace zl {

class ExtendedInfoDialog : public QDialog {
  Q_OBJECT

 public:
  // `text` uses CR LF line ends; it is copied into the view.
  ExtendedInfoDialog(QWidget* owner, const std::string& text);

  // Shows `text` modally, owned by `owner`; returns when the user has closed the view.
  static void Show(QWidget* owner, const std::string& text);

  QPlainTextEdit* view() const { return view_; }
  QPushButton* close_button() const { return close_button_; }
  QPushButton* copy_button() const { return copy_button_; }

  // Puts the whole text on the clipboard as plain text and leaves nothing selected.
  void CopyToClipboard();

 protected:
  // Escape does not close the view; "&Close" and the window's close button do.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* view_;
  QPushButton* close_button_;
  QPushButton* copy_button_;
};

}  // namespace zl

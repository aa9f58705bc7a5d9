// The About box: program icon, version, credit line, and links to the team's mail address and
// web page.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QUrl;

namespace zl {

// Opens a link with the desktop's handler; tests put a recorder in its place.
using LinkOpener = std::function<void(const QUrl&)>;

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  // An empty opener uses the desktop's URL handler.
  explicit AboutDialog(QWidget* owner, LinkOpener opener = {});

  QLabel* icon_label() const { return icon_label_; }
  QLabel* version_label() const { return version_label_; }
  QLabel* mail_link() const { return mail_link_; }
  QLabel* web_link() const { return web_link_; }

 protected:
  // Escape does not close the About box; OK and the window's close button do.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open(const QUrl& link) const;

  LinkOpener opener_;
  QLabel* icon_label_;
  QLabel* version_label_;
  QLabel* mail_link_;
  QLabel* web_link_;
};

// Shows the About box modally over `owner`.
void RunAboutDialog(QWidget* owner);

}  // namespace zl

/*
 * Turns what a window factory returns into either a chart window or a warning. OpenHistoryWindow
 * passes a window on unshown; on null it strips the newlines that end the error text, puts the
 * rest in the box's details and returns null once the box is closed. OpenRouteHistoryWindow builds
 * on it and touches the window only after the null check.
 */
#include "history/view/open_history_window.h"

#include <QMessageBox>
#include <QPointer>
#include <string>
#include <utility>

namespace zl {

HistoryWindow* OpenHistoryWindow(const HistoryWindowFactory& factory, const QString& subject,
                                 HistoryWindow::Source source, QWidget* parent) {
  std::string error;
  HistoryWindow* window = nullptr;
  if (factory) {
    window = factory(subject, std::move(source), parent, &error);
  } else {
    error = "no chart module was given to this window\n";
  }
  if (window != nullptr) return window;
  while (!error.empty() && error.back() == '\n') error.pop_back();
  // On the heap and watched: the box serves events while it is open, and its parent may go in
  // one of them, taking the box with it.
  QPointer<QMessageBox> box = new QMessageBox(
      QMessageBox::Warning, QStringLiteral("Latency History"),
      QStringLiteral("The Latency History chart could not be opened: its module (%1) could not be "
                     "loaded.  Installing Zephlink again should bring it back.")
          .arg(QString::fromLatin1(kHistoryModuleFile)),
      QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  box->setAccessibleName(box->windowTitle());
  box->setDetailedText(QString::fromStdString(error));
  box->exec();
  // Null if the parent destroyed the box during exec(), and deleting null does nothing; otherwise
  // this frees it.
  delete box.data();
  return nullptr;
}

HistoryWindow* OpenRouteHistoryWindow(const HistoryWindowFactory& factory,
                                      const std::string& record_path, const std::string& server,
                                      QWidget* parent) {
  HistoryWindow* window = OpenHistoryWindow(
      factory, QString::fromUtf8(server.data(), static_cast<qsizetype>(server.size())), {}, parent);
  if (window == nullptr) return nullptr;
  // The route is chosen before show(), so the window does not first appear on another view.
  window->ShowRoute(record_path, server);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace zl

#include "widgets/url_opener.h"

#include <unistd.h>

#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <utility>

namespace zl {

void OpenUrlOnDesktop(const QString& url, UrlOutcome outcome) {
  const QString xdg_open = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdg_open.isEmpty()) {
    const bool opened = QDesktopServices::openUrl(QUrl(url));
    if (outcome) outcome(opened);
    return;
  }

  // Owned by nothing but its own end: the program it starts (a mail program, a browser) is the
  // user's, and must outlive a closed dialog and Zephlink itself.
  auto* process = new QProcess;
  process->setProgram(xdg_open);
  process->setArguments({QString::fromLatin1(QUrl(url).toEncoded())});
  // No pipes that end with Zephlink: the program writes where Zephlink writes.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  // A session of its own, as a detached start would give it: a Ctrl+C or a hang-up of the
  // terminal that started Zephlink does not close the user's mail program.
  process->setChildProcessModifier([] { ::setsid(); });
  auto finish = [process, outcome = std::move(outcome)](bool opened) {
    process->deleteLater();
    if (outcome) outcome(opened);
  };
  QObject::connect(process, &QProcess::finished, process,
                   [finish](int code, QProcess::ExitStatus status) {
                     finish(status == QProcess::NormalExit && code == 0);
                   });
  // A start that fails ends with this alone, never with `finished`.
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [finish](QProcess::ProcessError error) {
                     if (error == QProcess::FailedToStart) finish(false);
                   });
  process->start();
}

}  // namespace zl

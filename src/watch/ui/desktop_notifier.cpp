/*
 * Sends alerts to the desktop's notification daemon as asynchronous D-Bus calls. The first Notify
 * also asks what the daemon can do, and the replies, handled later from the event loop, set how
 * later bodies are escaped and which notification the next one replaces.
 */
#include "watch/ui/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace zl {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kShownForMs = 10000;

}  // namespace

QString NotificationBody(const QString& text, bool daemon_reads_markup) {
  return daemon_reads_markup ? text.toHtmlEscaped() : text;
}

FreedesktopNotifier::FreedesktopNotifier(QObject* parent) : QObject(parent) {}

void FreedesktopNotifier::AskCapabilities() {
  // Set before the reply, so the question goes out once even if it fails; after an error
  // reads_markup_ stays unset and bodies go on being escaped.
  asked_ = true;
  QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                    QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QStringList> reply = *call;
    if (!reply.isError()) reads_markup_ = reply.value().contains(QStringLiteral("body-markup"));
    call->deleteLater();
  });
}

void FreedesktopNotifier::Notify(const QString& summary, const QString& body) {
  // The answer cannot arrive within this call, so the first body is always escaped.
  if (!asked_) AskCapabilities();
  QDBusMessage message =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  // The installed desktop entry (packaging/), so the daemon shows the program's name and icon.
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("example.morvane.Zephlink"));
  // Order and types must match the daemon's signature, susssasa{sv}i: the id unsigned, the time
  // shown a signed int. An id of 0 asks for a new notification.
  message << QStringLiteral("Zephlink") << last_id_ << QStringLiteral("zephlink") << summary
          << NotificationBody(body, reads_markup_.value_or(true)) << QStringList() << hints
          << kShownForMs;
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    QDBusPendingReply<uint> reply = *call;
    // A failed call keeps the earlier id.
    if (!reply.isError()) last_id_ = reply.value();
    call->deleteLater();
  });
}

}  // namespace zl

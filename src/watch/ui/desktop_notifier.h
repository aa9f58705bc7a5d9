// The route watch's alerts as desktop notifications: an interface, so that window tests hand in
// a fake, and FreedesktopNotifier, which sends them to the desktop's notification daemon over
// the session's D-Bus (org.freedesktop.Notifications). Sending never waits for the daemon.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace zl {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Plain text; the notifier escapes it for its daemon.
  virtual void Notify(const QString& summary, const QString& body) = 0;
};

// The body as the daemon is to show it: a daemon that reads markup in the body gets &, < and >
// as entities, so that a host or text of any kind shows as it is and is never taken for a tag.
QString NotificationBody(const QString& text, bool daemon_reads_markup);

class FreedesktopNotifier : public QObject, public DesktopNotifier {
  Q_OBJECT

 public:
  explicit FreedesktopNotifier(QObject* parent = nullptr);
  void Notify(const QString& summary, const QString& body) override;

 private:
  // Asked with the first notification, so that a watch that never alerts never calls the bus.
  void AskCapabilities();
  bool asked_ = false;
  // Until the daemon has said, its body is taken to read markup, as the common daemons' does:
  // an escaped "&" that shows as "&amp;" is the lesser harm beside a host taken for a tag.
  std::optional<bool> reads_markup_;
  // Each alert replaces the one before on the screen rather than piling up beside it.
  uint last_id_ = 0;
};

}  // namespace zl

/*
 * Draws the watch's tray icon and wraps the desktop's icon with its menu. The menu is wired once,
 * in the constructor, to lambdas that look into handlers_ when an entry is chosen, so SetHandlers
 * may come later or replace them, and an entry with an empty handler does nothing. SetState
 * changes only colour and tooltip; Show and Hide decide whether the icon is seen.
 */
#include "watch/ui/watch_tray.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "watch/ui/rating_colour.h"

namespace zl {

QIcon WatchTrayIcon(int rating) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline grows with the icon: 1 pixel wide at 16, 3 at 48.
    const qreal edge = size / 16.0;
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), edge));
    painter.setBrush(RatingColour(rating));
    // The pen straddles the outline, hence the inset. At 32 pixels the edge is 2 and the disc
    // spans 2 to 30, so the line reaches from 1 to 31 and is not cut off.
    painter.drawEllipse(QRectF(edge, edge, size - 2 * edge, size - 2 * edge));
    icon.addPixmap(pixmap);
  }
  return icon;
}

QtWatchTray::QtWatchTray()
    : menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
  menu_->setAccessibleName(QStringLiteral("Route watch"));
  QObject::connect(menu_->addAction(QStringLiteral("&Open")), &QAction::triggered, [this] {
    if (handlers_.open) handlers_.open();
  });
  QObject::connect(menu_->addAction(QStringLiteral("Route &History...")), &QAction::triggered,
                   [this] {
                     if (handlers_.route_history) handlers_.route_history();
                   });
  QObject::connect(menu_->addAction(QStringLiteral("Save a &report...")), &QAction::triggered,
                   [this] {
                     if (handlers_.save_report) handlers_.save_report();
                   });
  QObject::connect(menu_->addAction(QStringLiteral("&Stop Watching")), &QAction::triggered, [this] {
    if (handlers_.stop) handlers_.stop();
  });
  menu_->addSeparator();
  QObject::connect(menu_->addAction(QStringLiteral("&Quit")), &QAction::triggered, [this] {
    if (handlers_.quit) handlers_.quit();
  });
  // Qt does not take ownership of the menu here; menu_ keeps it.
  icon_->setContextMenu(menu_.get());
  QObject::connect(
      icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons are passed over: a right click, for one, brings up the context menu and
        // must not open the window too.
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) &&
            handlers_.open)
          handlers_.open();
      });
  QtWatchTray::SetState(7, QStringLiteral("Zephlink: watching"));  // this class's own: no override runs before the object is whole
}

QtWatchTray::~QtWatchTray() {
  // The icon lets go of the menu before the menu goes.
  icon_.reset();
}

bool QtWatchTray::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtWatchTray::SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

void QtWatchTray::Show() { icon_->show(); }

void QtWatchTray::Hide() { icon_->hide(); }

bool QtWatchTray::Visible() const { return icon_->isVisible(); }

void QtWatchTray::SetState(int rating, const QString& tooltip) {
  icon_->setIcon(WatchTrayIcon(rating));
  icon_->setToolTip(tooltip);
}

}  // namespace zl

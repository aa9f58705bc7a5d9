#include "app/ui/artwork.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <mutex>

static void InitZephlinkResources() { Q_INIT_RESOURCE(zephlink); }

namespace zl {

void InitResources() {
  static std::once_flag once;
  std::call_once(once, InitZephlinkResources);
}

namespace {

// Renders part of an SVG (view box) into an icon at 1x and 2x so it stays crisp on high-DPI
// screens.
QIcon RenderIcon(const QString& path, const QRectF& view_box, QSize size) {
  InitResources();
  QSvgRenderer renderer(path);
  QIcon icon;
  if (!renderer.isValid()) return icon;
  if (!view_box.isNull()) renderer.setViewBox(view_box);
  for (int scale : {1, 2}) {
    QPixmap pixmap(size * scale);
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size * scale)));
    }
    pixmap.setDevicePixelRatio(scale);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon ToolbarImage(int index) {
  return RenderIcon(":/artwork/toolbar_strip.svg",
                    QRectF(index * kToolbarImageSize, 0, kToolbarImageSize, kToolbarImageSize),
                    QSize(kToolbarImageSize, kToolbarImageSize));
}

QIcon RatingIcon(int rating) {
  return RenderIcon(QString(":/artwork/shield_%1.svg").arg(rating), QRectF(), QSize(16, 16));
}

QIcon LogoImage() { return RenderIcon(":/artwork/logo.svg", QRectF(), QSize(64, 32)); }

QIcon ProgramIcon() {
  QIcon icon = RenderIcon(":/artwork/zephlink.svg", QRectF(), QSize(32, 32));
  for (QPixmap p : {RenderIcon(":/artwork/zephlink.svg", QRectF(), QSize(16, 16)).pixmap(16),
                    RenderIcon(":/artwork/zephlink.svg", QRectF(), QSize(64, 64)).pixmap(64)})
    icon.addPixmap(p);
  return icon;
}

}  // namespace zl

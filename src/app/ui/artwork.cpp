#include "app/ui/artwork.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <map>
#include <mutex>
#include <utility>

static void InitZephlinkResources() { Q_INIT_RESOURCE(zephlink); }

namespace zl {

void InitResources() {
  static std::once_flag once;
  std::call_once(once, InitZephlinkResources);
}

namespace {

// Draws part of an SVG (view box) at the sizes and pixel densities the icon is asked for, when
// it is asked: a screen at 1x never pays for the 2x pictures, a 2x screen gets them crisp, and
// no SVG document stays parsed in memory between drawings.
class SvgViewIconEngine : public QIconEngine {
 public:
  SvgViewIconEngine(QString path, QRectF view_box, QList<QSize> sizes)
      : path_(std::move(path)), view_box_(view_box), sizes_(std::move(sizes)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pm = scaledPixmap(rect.size(), mode, state, scale);
    painter->drawPixmap(rect, pm);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // The nearest drawn size that fits, as an icon of fixed pictures would give.
    const QSize logical = FittingSize(size);
    const int factor = scale > 1.0 ? 2 : 1;
    const auto key = std::make_pair(logical.width() * 4 + factor, static_cast<int>(mode));
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    QPixmap pm = Render(logical * factor);
    pm.setDevicePixelRatio(factor);
    if (mode == QIcon::Disabled || mode == QIcon::Selected) {
      QStyleOption option;
      pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
    }
    cache_.emplace(key, pm);
    (void)state;
    return pm;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return FittingSize(size);
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }

  QIconEngine* clone() const override { return new SvgViewIconEngine(path_, view_box_, sizes_); }

  QString key() const override { return QStringLiteral("zl-svg-view"); }

  bool isNull() override { return !QFile::exists(path_); }

 private:
  // The largest drawn size that fits; where none does, the smallest scaled down to fit, as an
  // icon of fixed pictures gives them.
  QSize FittingSize(const QSize& wanted) const {
    const QSize* best = nullptr;
    for (const QSize& s : sizes_) {
      if (s.width() <= wanted.width() && s.height() <= wanted.height() &&
          (best == nullptr || s.width() > best->width()))
        best = &s;
    }
    if (best != nullptr) return *best;
    return sizes_.front().scaled(wanted, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  }

  QPixmap Render(const QSize& pixels) const {
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path_);
    if (!renderer.isValid()) return pixmap;
    if (!view_box_.isNull()) renderer.setViewBox(view_box_);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return pixmap;
  }

  QString path_;
  QRectF view_box_;
  QList<QSize> sizes_;  // smallest first
  // Drawn pictures by (logical width and scale, mode): only the ones asked for.
  std::map<std::pair<int, int>, QPixmap> cache_;
};

QIcon SvgIcon(const QString& path, const QRectF& view_box, QList<QSize> sizes) {
  InitResources();
  if (!QFile::exists(path)) return QIcon();
  return QIcon(new SvgViewIconEngine(path, view_box, std::move(sizes)));
}

}  // namespace

QIcon ToolbarImage(int index) {
  return SvgIcon(":/artwork/toolbar_strip.svg",
                 QRectF(index * kToolbarImageSize, 0, kToolbarImageSize, kToolbarImageSize),
                 {QSize(kToolbarImageSize, kToolbarImageSize)});
}

QIcon RatingIcon(int rating) {
  return SvgIcon(QString(":/artwork/shield_%1.svg").arg(rating), QRectF(), {QSize(16, 16)});
}

QIcon LogoImage() { return SvgIcon(":/artwork/logo.svg", QRectF(), {QSize(64, 32)}); }

QIcon ProgramIcon() {
  return SvgIcon(":/artwork/zephlink.svg", QRectF(), {QSize(16, 16), QSize(32, 32), QSize(64, 64)});
}

}  // namespace zl

#include "app/ui/artwork.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

static void InitZephlinkResources() { Q_INIT_RESOURCE(zephlink); }

namespace zl {

void InitResources() {
  static std::once_flag once;
  std::call_once(once, InitZephlinkResources);
}

namespace {

constexpr char kPictureFolder[] = ":/artwork/";

// One picture at its drawn size.
struct Picture {
  QSize size;
  QString name;  // :/artwork/NAME.png, and NAME@2x.png at twice the pixels
};

// Gives the pictures drawn at build time at the size and pixel density they are asked for, when
// asked: a screen at 1x never loads the 2x pictures, and a 2x screen gets them crisp.
class PictureIconEngine : public QIconEngine {
 public:
  explicit PictureIconEngine(std::vector<Picture> pictures) : pictures_(std::move(pictures)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pm = scaledPixmap(rect.size() * scale, mode, state, scale);
    painter->drawPixmap(rect, pm);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // `size` is in device pixels, as QIcon asks: the nearest drawn size that fits its logical
    // size, as an icon of fixed pictures would give.
    const QSize logical = FittingSize(scale > 0 ? size / scale : size);
    const int factor = scale > 1.0 ? 2 : 1;
    const auto key = std::make_pair(logical.width() * 4 + factor, static_cast<int>(mode));
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    QPixmap pm = Load(logical, factor);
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

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const Picture& p : pictures_) sizes.push_back(p.size);
    return sizes;
  }

  QIconEngine* clone() const override { return new PictureIconEngine(pictures_); }

  QString key() const override { return QStringLiteral("zl-picture"); }

  bool isNull() override { return pictures_.empty(); }

 private:
  // The largest drawn size that fits; where none does, the smallest scaled down to fit, as an
  // icon of fixed pictures gives them.
  QSize FittingSize(const QSize& wanted) const {
    const Picture* best = nullptr;
    for (const Picture& p : pictures_) {
      if (p.size.width() <= wanted.width() && p.size.height() <= wanted.height() &&
          (best == nullptr || p.size.width() > best->size.width()))
        best = &p;
    }
    if (best != nullptr) return best->size;
    return pictures_.front().size.scaled(wanted, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  }

  // The picture of the logical size at the density, scaled down from the smallest where the
  // size is not one of the drawn ones.
  QPixmap Load(const QSize& logical, int factor) const {
    const Picture* picture = &pictures_.front();
    for (const Picture& p : pictures_)
      if (p.size == logical) picture = &p;
    QPixmap pm(kPictureFolder + picture->name + (factor == 2 ? "@2x.png" : ".png"));
    const QSize pixels = logical * factor;
    if (!pm.isNull() && pm.size() != pixels)
      pm = pm.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pm;
  }

  std::vector<Picture> pictures_;  // smallest first
  // Loaded pictures by (logical width and scale, mode): only the ones asked for.
  std::map<std::pair<int, int>, QPixmap> cache_;
};

QIcon PictureIcon(std::vector<Picture> pictures) {
  InitResources();
  if (!QFile::exists(kPictureFolder + pictures.front().name + ".png")) return QIcon();
  return QIcon(new PictureIconEngine(std::move(pictures)));
}

}  // namespace

QIcon ToolbarImage(int index) {
  return PictureIcon(
      {{QSize(kToolbarImageSize, kToolbarImageSize), QString("toolbar_%1").arg(index)}});
}

QIcon RatingIcon(int rating) {
  return PictureIcon({{QSize(16, 16), QString("shield_%1").arg(rating)}});
}

QIcon LogoImage() { return PictureIcon({{QSize(64, 32), "logo"}}); }

QIcon ProgramIcon() {
  return PictureIcon({{QSize(16, 16), "zephlink_16"},
                      {QSize(32, 32), "zephlink_32"},
                      {QSize(64, 64), "zephlink_64"}});
}

}  // namespace zl

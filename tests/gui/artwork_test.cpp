// The pictures drawn at build time reach the program: each icon gives its drawn size at 1x and
// twice the pixels at 2x, with something drawn in it.
#include "app/ui/artwork.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <functional>
#include <string>

namespace zl {
namespace {

int OpaquePixels(const QPixmap& pm) {
  const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
  return count;
}

struct Case {
  std::string name;
  std::function<QIcon()> icon;
  QSize size;
};

TEST(ArtworkTest, EveryPictureAtBothDensities) {
  std::vector<Case> cases;
  for (int cell = 0; cell < 10; ++cell)
    cases.push_back({"toolbar " + std::to_string(cell), [cell] { return ToolbarImage(cell); },
                     QSize(kToolbarImageSize, kToolbarImageSize)});
  for (int rating = 0; rating < 8; ++rating)
    cases.push_back({"shield " + std::to_string(rating), [rating] { return RatingIcon(rating); },
                     QSize(16, 16)});
  cases.push_back({"logo", LogoImage, QSize(64, 32)});
  for (int side : {16, 32, 64})
    cases.push_back({"program icon " + std::to_string(side), ProgramIcon, QSize(side, side)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QIcon icon = c.icon();
    ASSERT_FALSE(icon.isNull());
    for (const qreal scale : {1.0, 2.0}) {
      const QPixmap pm = icon.pixmap(c.size, scale);
      EXPECT_EQ(pm.size(), c.size * scale);
      EXPECT_EQ(pm.devicePixelRatio(), scale);
      // Well drawn, not a speck: a picture covers a fair part of its box.
      EXPECT_GT(OpaquePixels(pm), pm.width() * pm.height() / 8);
    }
  }
}

TEST(ArtworkTest, TwoTimesIsDrawnNotEnlarged) {
  // A 1x picture enlarged has its pixels in 2 x 2 blocks; one drawn at 2x has edges within them.
  const QImage sharp = ToolbarImage(0).pixmap(QSize(32, 32), 2.0).toImage();
  ASSERT_EQ(sharp.size(), QSize(64, 64));
  int differing = 0;
  for (int y = 0; y < 64; y += 2)
    for (int x = 0; x < 64; x += 2) differing += sharp.pixel(x, y) != sharp.pixel(x + 1, y + 1);
  EXPECT_GT(differing, 20);
}

}  // namespace
}  // namespace zl

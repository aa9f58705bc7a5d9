// Hyperlink labels on the offscreen platform: colours while pressed, clicks, and the labels that
// keep their ordinary painting.
#include "widgets/link_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace zl {
namespace {

// Sends synthetic mouse events to labels turned into links by MakeLinkLabel and judges the result
// by grabbed pixels, by the state object that FindLinkLabel returns, and by counted clicked
// signals. The fixture sets up one text link on a shown dialog, and its Press and Release reach
// the label through SendMouse. The remaining tests build their own dialogs, to check which labels
// are refused and to compare links with unconverted twins.
const QColor kBlue(0, 0, 255);

// Pixels drawn in exactly this colour (the underline is, whatever the text antialiasing).
int CountColour(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
  }
  return count;
}

QImage Picture(QWidget* widget) {
  // A fixed format without alpha lets colours match exactly and two grabs compare equal.
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
  // `held` is the state after the event: a release passes NoButton, while a drag passes NoButton
  // as `button` and the left button in `held`. sendEvent delivers before it returns, so callers
  // can check the result at once.
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

class LinkLabelTest : public ::testing::Test {
 protected:
  LinkLabelTest() {
    dialog_.resize(300, 100);
    link_ = new QLabel(QStringLiteral("www.morvane.example"), &dialog_);
    link_->setGeometry(10, 10, 200, 20);
    // EXPECT rather than ASSERT, as googletest's fatal assertions return and so cannot be used in
    // a constructor.
    EXPECT_TRUE(MakeLinkLabel(&dialog_, link_, kBlue));
    state_ = FindLinkLabel(link_);
    QObject::connect(state_, &LinkLabel::clicked, [this] { ++clicks_; });
    dialog_.show();
  }
  void Press(QPoint at) {
    SendMouse(link_, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  }
  void Release(QPoint at) {
    SendMouse(link_, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }

  // Owns link_ as its Qt parent, so the fixture never deletes the label.
  QDialog dialog_;
  QLabel* link_;
  LinkLabel* state_;
  int clicks_ = 0;
};

TEST_F(LinkLabelTest, BlueThenYellowWhileHeldThenBlueAgainWithAClick) {
  ASSERT_NE(state_, nullptr);
  EXPECT_GT(CountColour(Picture(link_), kBlue), 0);
  Press({5, 5});
  EXPECT_TRUE(state_->pressed());
  // One grab serves both checks below: the same frame must contain yellow and no blue at all.
  const QImage held = Picture(link_);
  EXPECT_GT(CountColour(held, QColor(255, 255, 0)), 0);
  EXPECT_EQ(CountColour(held, kBlue), 0);
  Release({5, 5});
  EXPECT_FALSE(state_->pressed());
  EXPECT_GT(CountColour(Picture(link_), kBlue), 0);
  EXPECT_EQ(clicks_, 1);
}

TEST_F(LinkLabelTest, DraggedOffWhileHeldTurnsBlueAndDoesNotClick) {
  Press({5, 5});
  // The right and bottom edges still count as on the label.
  SendMouse(link_, QEvent::MouseMove, {link_->width(), link_->height()}, Qt::NoButton,
            Qt::LeftButton);
  EXPECT_TRUE(state_->pressed());
  // The label is 200 by 20, so (200, 20), one past its last pixel (199, 19), still counted, while
  // x = 201 does not.
  SendMouse(link_, QEvent::MouseMove, {link_->width() + 1, 5}, Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(state_->pressed());
  EXPECT_EQ(state_->ShownColour(), kBlue);
  // Leaving cancels the press for good: coming back with the button still down and releasing
  // inside must not click.
  SendMouse(link_, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::LeftButton);
  Release({5, 5});
  EXPECT_EQ(clicks_, 0);
}

TEST_F(LinkLabelTest, OtherButtonsChangeNothing) {
  SendMouse(link_, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(state_->pressed());
  SendMouse(link_, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(clicks_, 0);
}

TEST_F(LinkLabelTest, ShowsAPointingHand) {
  // The program's own hand, drawn into its pictures, which the window tests link as it does.
  ASSERT_TRUE(QFile::exists(":/artwork/hand_cursor.png"));
  const QCursor cursor = link_->cursor();
  // BitmapCursor shows that the cursor comes from a picture and is not Qt's own
  // PointingHandCursor.
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(5, 0));
  EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
}

TEST(MakeLinkLabelTest, RefusesWhatCannotBeALink) {
  QDialog dialog;
  QDialog other;
  auto* in_other = new QLabel(QStringLiteral("elsewhere"), &other);
  auto* no_clicks = new QLabel(QStringLiteral("static"), &dialog);
  // Qt passes mouse events by such a label, so it could never be clicked.
  no_clicks->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* plain = new QLabel(QStringLiteral("link"), &dialog);
  EXPECT_FALSE(MakeLinkLabel(&dialog, nullptr, kBlue));
  EXPECT_FALSE(MakeLinkLabel(&dialog, in_other, kBlue));
  EXPECT_FALSE(MakeLinkLabel(&dialog, no_clicks, kBlue));
  // A refusal must leave the label untouched, with neither link state nor a changed cursor.
  EXPECT_EQ(FindLinkLabel(no_clicks), nullptr);
  EXPECT_EQ(no_clicks->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(MakeLinkLabel(&dialog, plain, kBlue));
  EXPECT_FALSE(MakeLinkLabel(&dialog, plain, kBlue)) << "already a link";
}

// A picture label and an empty label look exactly like their twins that are no links.
TEST(MakeLinkLabelTest, PictureAndEmptyLabelsPaintAsBefore) {
  QDialog dialog;
  dialog.resize(200, 100);
  QPixmap picture(16, 16);
  picture.fill(Qt::red);
  // Builds two labels of equal size and content, side by side at the given height, and makes only
  // the left one a link. Content is set before the conversion, and the equal sizes let the grabs
  // be compared whole.
  const auto twins = [&](int y, auto setup) {
    auto* link = new QLabel(&dialog);
    auto* plain = new QLabel(&dialog);
    for (QLabel* label : {link, plain}) setup(label);
    link->setGeometry(10, y, 60, 20);
    plain->setGeometry(100, y, 60, 20);
    EXPECT_TRUE(MakeLinkLabel(&dialog, link, kBlue));
    return std::pair{link, plain};
  };
  const auto pictures = twins(10, [&](QLabel* label) { label->setPixmap(picture); });
  const auto empties = twins(50, [](QLabel* label) { label->setText(QString()); });
  dialog.show();
  for (const auto& [link, plain] : {pictures, empties}) {
    // No release follows, so the comparison is made while the button is down, when a text link
    // would change colour.
    SendMouse(link, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Picture(link), Picture(plain));
  }
}

}  // namespace
}  // namespace zl

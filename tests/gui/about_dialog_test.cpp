// The About box and the window centring it uses, on the offscreen platform.
#include "widgets/about_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "widgets/center_over_window.h"
#include "widgets/dialog_units.h"
#include "widgets/link_label.h"

namespace zl {
namespace {

// sendEvent() returns only once the widget has handled the event, so callers can check the effect
// at once. `held` is the button state after the event: left on press, none on release.
void Click(QWidget* widget) {
  const QPoint at(2, 2);
  for (auto [type, held] :
       {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
        std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

TEST(AboutDialogTest, ShowsVersionAndOpensItsLinksWithoutClosing) {
  QWidget owner;
  owner.setGeometry(100, 100, 500, 300);
  std::vector<QString> opened;
  // Collects the addresses in place of opening them, so no browser or mail program starts.
  AboutDialog dialog(&owner, [&](const QUrl& url) { opened.push_back(url.toString()); });
  const DialogUnits units(dialog.font());
  EXPECT_EQ(dialog.windowTitle(), "About Zephlink");
  // Dialog units scale with the font, so the expected height is worked out from the dialog's own.
  EXPECT_EQ(dialog.height(), units.Y(121));
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    EXPECT_TRUE(dialog.rect().contains(label->geometry())) << label->text().toStdString();
  }
  EXPECT_EQ(dialog.version_label()->text(), "Zephlink          Version 1.00");
  EXPECT_TRUE(dialog.version_label()->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(dialog.version_label()->frameShadow(), QFrame::Sunken);
  // The program's pictures are linked into the window tests as into the program.
  ASSERT_TRUE(QFile::exists(":/artwork/zephlink_64.png"));
  EXPECT_FALSE(dialog.icon_label()->pixmap().isNull());
  EXPECT_EQ(FindLinkLabel(dialog.mail_link())->colour(), QColor(0, 0, 255));
  ASSERT_NE(FindLinkLabel(dialog.web_link()), nullptr);

  dialog.show();
  Click(dialog.mail_link());
  Click(dialog.web_link());
  EXPECT_EQ(opened, (std::vector<QString>{"mailto:zephlink@morvane.example",
                                          "http://www.morvane.example/zephlink/"}));
  // A QDialog closes on Escape by default; this one has to stay open until its button is clicked.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  EXPECT_TRUE(dialog.isVisible());
  dialog.findChild<QPushButton*>()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);
}

TEST(AboutDialogTest, OverAWindowPartlyOffTheScreenItStaysOnIt) {
  const QRect screen = QApplication::primaryScreen()->geometry();
  QWidget owner;
  // The owner's centre lies 200 px past the right edge and 150 px below the bottom, so the dialog
  // is pushed back on both axes and its edges meet the screen's.
  owner.setGeometry(screen.right() - 100, screen.bottom() - 50, 600, 400);
  AboutDialog dialog(&owner, [](const QUrl&) {});
  const QRect placed = dialog.frameGeometry();
  EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
  EXPECT_EQ(placed.right(), screen.right());
  EXPECT_EQ(placed.bottom(), screen.bottom());
}

// `expected` is the top-left corner the window should get, in the coordinates of `desktop`.
struct CentreCase {
  QRect window, reference, desktop;
  QPoint expected;
};

class CenteredPositionTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CenteredPositionTest, CentresAndClamps) {
  const CentreCase& c = GetParam();
  EXPECT_EQ(CenteredPosition(c.window, c.reference, c.desktop), c.expected);
}

const QRect kDesktop(0, 0, 1000, 800);

// Centred first, then kept on the desktop. Third case: x is -300 + (400 - 200) / 2 = -200, raised
// to 0. Fourth: x is 900, lowered to 1000 - 200 = 800. In the fifth the window is larger than the
// desktop and the right and bottom limits win: x is 1000 - 1200 = -200, not 0. The last desktop
// starts at x 1000, so the limit is 2000 - 100 = 1900.
INSTANTIATE_TEST_SUITE_P(
    Placements, CenteredPositionTest,
    ::testing::Values(
        CentreCase{{0, 0, 100, 50}, {0, 0, 400, 300}, kDesktop, {150, 125}},
        CentreCase{{0, 0, 100, 100}, {10, 10, 99, 99}, kDesktop, {10, 10}},  // -1/2 is 0
        CentreCase{{0, 0, 200, 100}, {-300, 100, 400, 300}, kDesktop, {0, 200}},
        CentreCase{{0, 0, 200, 100}, {800, 700, 400, 300}, kDesktop, {800, 700}},
        CentreCase{{0, 0, 1200, 900}, {0, 0, 400, 300}, kDesktop, {-200, -100}},
        CentreCase{
            {0, 0, 100, 100}, {1900, 50, 200, 200}, QRect(1000, 0, 1000, 800), {1900, 100}}));

}  // namespace
}  // namespace zl

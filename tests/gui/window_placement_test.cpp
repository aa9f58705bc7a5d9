// Where a saved window rectangle is restored among the screens there are now, and that a window
// the user left a few pixels past an edge comes back, and is saved, where it was.
#include "app/ui/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <fstream>

#include "app/ui/main_window.h"
#include "core/dialog_unit_conversion.h"
#include "gui/window_fixture.h"
#include "platform/profile_file.h"

namespace zl {
namespace {

TEST(WindowPlacementTest, AWindowThatFitsStaysAndOneThatDoesNotIsBroughtInside) {
  const QRect primary(0, 0, 1920, 1040);
  const QRect right(1920, 0, 1280, 1000);
  const QRect left(-1280, 100, 1280, 1024);
  const QMargins none;
  const QMargins frame(1, 20, 1, 4);
  const struct {
    const char* name;
    std::vector<QRect> screens;
    QRect saved;
    QMargins frame;
    QRect placed;
  } cases[] = {
      {"inside the primary screen", {primary}, {100, 100, 800, 600}, none, {100, 100, 800, 600}},
      {"on the second screen", {primary, right}, {2000, 100, 800, 600}, none, {2000, 100, 800, 600}},
      {"on a screen left of the primary",
       {primary, right, left},
       {-1000, 150, 800, 600},
       none,
       {-1000, 150, 800, 600}},
      {"across the edge between two screens",
       {primary, right},
       {1500, 100, 800, 600},
       none,
       {1500, 100, 800, 600}},
      // A few pixels past an edge, as the user may leave it: where it was.
      {"five pixels over the left edge", {primary}, {-5, 20, 800, 600}, none, {-5, 20, 800, 600}},
      {"eight pixels over the bottom", {primary}, {100, 448, 800, 600}, none, {100, 448, 800, 600}},
      {"the frame's border a pixel over the left edge",
       {primary},
       {0, 20, 800, 600},
       frame,
       {0, 20, 800, 600}},
      // Further past: moved by as little as it takes, along that dimension only.
      {"nine pixels over the bottom", {primary}, {-5, 449, 800, 600}, none, {-5, 440, 800, 600}},
      {"over the right edge", {primary}, {1500, 20, 800, 600}, none, {1120, 20, 800, 600}},
      {"the title bar above the screen", {primary}, {100, 5, 800, 600}, frame, {100, 20, 800, 600}},
      // Saved at 1x, restored at 2x on a 1600 x 1000 screen: the status line was below it.
      {"the status line below the screen",
       {QRect(0, 0, 800, 500)},
       {60, 169, 740, 341},
       frame,
       {60, 155, 740, 341}},
      {"across two screens into the gap below the shorter one",
       {primary, right},
       {1500, 500, 800, 600},
       none,
       {1120, 440, 800, 600}},
      {"on a screen that is gone", {primary, right}, {5000, 50, 800, 600}, none, {2400, 50, 800, 600}},
      {"below every screen", {primary}, {100, 3000, 800, 600}, none, {100, 440, 800, 600}},
      {"a small window far away", {primary}, {5000, 5000, 10, 10}, none, {1910, 1030, 10, 10}},
      // Larger than the screen: shrunk to it along that dimension.
      {"larger than the screen", {primary}, {-50, -50, 3000, 2000}, none, {0, 0, 1920, 1040}},
      {"wider than the screen", {primary}, {10, 20, 3000, 600}, none, {0, 20, 1920, 600}},
      {"taller than the screen", {primary}, {-5, 20, 800, 2000}, none, {-5, 0, 800, 1040}},
      {"taller than the screen with its frame",
       {primary},
       {100, 20, 800, 1030},
       frame,
       {100, 20, 800, 1016}},
      {"no screens: as saved", {}, {7, 8, 9, 10}, none, {7, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QRect placed = PlaceOnScreens(c.saved, c.screens, c.frame);
    EXPECT_EQ(placed, c.placed) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                << placed.height();
  }
}

using SavedPlacementTest = test::WindowFixture;

// The whole way: read from the file, placed, saved again on close.
TEST_F(SavedPlacementTest, AWindowLeftPartlyOffTheEdgeIsSavedWhereItWasAndOneBelowComesUp) {
  const QRect work_area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* left;
    int top;
    const char* saved_left;
    bool moved_up;
  } cases[] = {
      // 65531 is -5 as the file keeps it: five pixels over the left edge of the primary work
      // area, which is where it stays.
      {"65531", 30, "65531", false},
      // Its lower half below the work area: brought up until its bottom edge is inside.
      {"20", work_area.height() - 100, "20", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    std::ofstream(files.settings_file) << "[Options]\r\nWidth=300\r\nHeight=200\r\nLeft="
                                       << c.left << "\r\nTop=" << c.top << "\r\nAdvanced=1\r\n";
    // Never shown: what is looked at is the placement and the save, not where a platform's
    // window frame would put the window.
    const QRect placed = Start().geometry();
    window->close();
    window.reset();
    const int left = static_cast<int16_t>(std::stoi(c.left));
    EXPECT_EQ(placed.left(), work_area.left() + left);
    if (c.moved_up) {
      EXPECT_LT(placed.top(), work_area.top() + c.top);
      EXPECT_LE(placed.bottom(), work_area.bottom());
      EXPECT_GE(placed.bottom(), work_area.bottom() - kEdgeAllowance);
    } else {
      EXPECT_EQ(placed.top(), work_area.top() + c.top);
    }
    EXPECT_EQ(GetProfileString(files.settings_file, "Options", "Left"), c.saved_left);
    EXPECT_EQ(GetProfileString(files.settings_file, "Options", "Top"),
              std::to_string(placed.top() - work_area.top()));
  }
}

// A window the screen was too small for (a small screen, a large scale) is saved at the size it
// asked for, not the one the screen gave it: saved at 2x on a screen 800 pixels wide, it came
// back at 1x on the same screen 798 pixels wide with "Ping best/worst" behind a scroll bar.
// A size the user gives it afterwards is saved as it is. (The test screen is narrower than the
// window's default, at every scale.)
TEST_F(SavedPlacementTest, AWindowTheScreenShrankIsSavedAtTheSizeItAskedFor) {
  const QRect work_area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    const char* saved;  // Width and Height in the file, none for the default size
    QSize sized;        // the size the user gives it once placed; empty for none
    bool saves_asked;   // saved at the size it asked for, else at the one it has
  } cases[] = {
      {"the default size", "", {}, true},
      {"a saved size wider and taller than the screen", "Width=3000\r\nHeight=3000\r\n", {}, true},
      {"a saved size the user changed afterwards",
       "Width=3000\r\nHeight=3000\r\n",
       {500, 300},
       false},
      {"the default size the user changed afterwards", "", {600, 320}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(files.settings_file) << "[Options]\r\n" << c.saved << "Advanced=1\r\n";
    Start();
    int columns = 0;
    for (int column = 0; column < kResultColumns; ++column)
      columns += window->ResultTree()->columnWidth(column);
    const QSize placed = window->size();
    EXPECT_LE(placed.width(), work_area.width());
    EXPECT_LT(placed.width(), columns);  // so the screen shrank it
    if (!c.sized.isEmpty()) window->resize(c.sized);
    window->close();
    const DialogBaseUnits units = window->BaseUnits();
    window.reset();
    const int width = std::stoi(GetProfileString(files.settings_file, "Options", "Width"));
    const int height = std::stoi(GetProfileString(files.settings_file, "Options", "Height"));
    if (!c.saves_asked) {
      EXPECT_EQ(width, PixelsToDialogUnitsX(static_cast<uint16_t>(c.sized.width()), units));
      EXPECT_EQ(height, PixelsToDialogUnitsY(static_cast<uint16_t>(c.sized.height()), units));
    } else if (c.saved[0] != '\0') {
      EXPECT_EQ(width, 3000);
      EXPECT_EQ(height, 3000);
    } else {
      // Room for every column where the screen has it.
      EXPECT_GE(DialogUnitsToPixelsX(static_cast<uint16_t>(width), units), columns);
    }
  }
}

}  // namespace
}  // namespace zl

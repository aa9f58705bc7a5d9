// Where a saved window rectangle is restored among the screens there are now.
#include "app/ui/window_placement.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(WindowPlacementTest, OntoTheScreenThatHoldsItInsideItsWorkArea) {
  const QRect primary(0, 0, 1920, 1040);
  const QRect right(1920, 0, 1280, 1000);
  const QRect left(-1280, 100, 1280, 1024);
  const struct {
    const char* name;
    std::vector<QRect> screens;
    QRect saved;
    QRect placed;
  } cases[] = {
      {"inside the primary screen", {primary}, {100, 100, 800, 600}, {100, 100, 800, 600}},
      {"a little over the left edge", {primary}, {-5, 20, 800, 600}, {0, 20, 800, 600}},
      {"on the second screen stays there",
       {primary, right},
       {2000, 100, 800, 600},
       {2000, 100, 800, 600}},
      {"on a screen left of the primary",
       {primary, right, left},
       {-1000, 150, 800, 600},
       {-1000, 150, 800, 600}},
      {"mostly on the second screen, over its right edge",
       {primary, right},
       {2600, 100, 800, 600},
       {2400, 100, 800, 600}},
      {"over the edge between two screens goes to the one holding more",
       {primary, right},
       {1500, 100, 800, 600},
       {1120, 100, 800, 600}},
      {"on a screen that is gone: onto the nearest",
       {primary, right},
       {5000, 50, 800, 600},
       {2400, 50, 800, 600}},
      {"below every screen", {primary}, {100, 3000, 800, 600}, {100, 440, 800, 600}},
      {"larger than the screen shrinks to it",
       {primary},
       {-50, -50, 3000, 2000},
       {0, 0, 1920, 1040}},
      {"no screens: as saved", {}, {7, 8, 9, 10}, {7, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QRect placed = PlaceOnScreens(c.saved, c.screens);
    EXPECT_EQ(placed, c.placed) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                << placed.height();
  }
}

}  // namespace
}  // namespace zl

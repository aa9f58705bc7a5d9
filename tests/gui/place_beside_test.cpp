// Where a chart opens for the window that owns it: beside it where the screen has room, over it
// where not, always inside the work area, a step down for each one already open.
#include "widgets/place_beside.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(PlaceBesideTest, BesideTheOwnerWhereThereIsRoomElseOverItInsideTheScreen) {
  const QRect screen(0, 0, 1600, 1000);
  const QSize chart(500, 300);
  struct Case {
    const char* what;
    QRect owner;
    QRect area;
    int cascade;
    QPoint expected;
  };
  const Case cases[] = {
      {"to the right", {100, 100, 600, 400}, screen, 0, {708, 100}},
      {"to the right, third open", {100, 100, 600, 400}, screen, 2, {708, 156}},
      {"to the left when the right is full", {1000, 100, 500, 400}, screen, 0, {492, 100}},
      {"over the owner when neither side fits", {300, 100, 1000, 400}, screen, 0, {328, 100}},
      {"over the owner, cascading right and down", {300, 100, 1000, 400}, screen, 1, {356, 128}},
      {"kept above the screen's bottom", {100, 800, 600, 150}, screen, 0, {708, 700}},
      {"on the owner's screen, not the first one",
       {1700, 50, 600, 400},
       {1600, 0, 1920, 1080},
       0,
       {2308, 50}},
      {"a chart larger than the screen keeps its top left corner",
       {0, 0, 300, 200},
       {0, 0, 400, 250},
       0,
       {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceBeside(c.owner, chart, c.area, c.cascade), c.expected) << c.what;
}

}  // namespace
}  // namespace zl

// Where a saved window rectangle is restored among the screens there are now, and that a window
// the user left partly off an edge comes back, and is saved, where it was.
#include "app/ui/window_placement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <filesystem>
#include <fstream>

#include "app/ui/main_window.h"
#include "platform/profile_file.h"
#include "support/fakes.h"

namespace zl {
namespace {

TEST(WindowPlacementTest, AReachableWindowStaysAndAnUnreachableOneComesOntoAScreen) {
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
      // Partly off an edge, the title bar still in reach: where the user left it.
      {"a little over the left edge", {primary}, {-5, 20, 800, 600}, {-5, 20, 800, 600}},
      {"over the right edge", {primary}, {1500, 20, 800, 600}, {1500, 20, 800, 600}},
      {"over the bottom edge", {primary}, {100, 900, 800, 600}, {100, 900, 800, 600}},
      {"the title bar's last 40 pixels on the screen",
       {primary},
       {1880, 20, 800, 600},
       {1880, 20, 800, 600}},
      {"a narrow window wholly on the screen", {primary}, {0, 20, 30, 600}, {0, 20, 30, 600}},
      {"on the second screen", {primary, right}, {2000, 100, 800, 600}, {2000, 100, 800, 600}},
      {"on a screen left of the primary",
       {primary, right, left},
       {-1000, 150, 800, 600},
       {-1000, 150, 800, 600}},
      {"mostly on the second screen, over its right edge",
       {primary, right},
       {2600, 100, 800, 600},
       {2600, 100, 800, 600}},
      {"across the edge between two screens",
       {primary, right},
       {1500, 100, 800, 600},
       {1500, 100, 800, 600}},
      // Out of reach: moved by as little as it takes onto the screen holding it, or the nearest.
      {"the title bar above the screen", {primary}, {100, -5, 800, 600}, {100, 0, 800, 600}},
      {"only 39 pixels of the title bar on the screen",
       {primary},
       {1881, 20, 800, 600},
       {1120, 20, 800, 600}},
      {"the title bar in the gap below a shorter screen",
       {primary, right},
       {2000, 1010, 800, 600},
       {2000, 400, 800, 600}},
      {"on a screen that is gone", {primary, right}, {5000, 50, 800, 600}, {2400, 50, 800, 600}},
      {"below every screen", {primary}, {100, 3000, 800, 600}, {100, 440, 800, 600}},
      // Larger than the screen: shrunk to it along that dimension, in reach or not.
      {"larger than the screen", {primary}, {-50, -50, 3000, 2000}, {0, 0, 1920, 1040}},
      {"wider than the screen", {primary}, {10, 20, 3000, 600}, {0, 20, 1920, 600}},
      {"taller than the screen", {primary}, {-5, 20, 800, 2000}, {-5, 0, 800, 1040}},
      {"no screens: as saved", {}, {7, 8, 9, 10}, {7, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QRect placed = PlaceOnScreens(c.saved, c.screens);
    EXPECT_EQ(placed, c.placed) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                << placed.height();
  }
}

// The whole way: read from the file, placed, saved again on close.
TEST(WindowPlacementTest, AWindowLeftPartlyOffTheEdgeIsSavedWhereItWas) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zl-placement-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const SettingsFiles files = {(dir / "ZEPHLINK.INI").string(), (dir / "SERVER.CFG").string()};
  // 65531 is -5 as the file keeps it: five pixels over the left edge of the primary work area.
  std::ofstream(files.settings_file)
      << "[Options]\r\nWidth=300\r\nHeight=200\r\nLeft=65531\r\nTop=30\r\nAdvanced=1\r\n";
  const QRect work_area = QGuiApplication::primaryScreen()->availableGeometry();
  {
    test::FakeResolver resolver;
    test::FakeEchoService echo;
    MainWindow::Options o;
    o.files = files;
    o.net = NetServices{&resolver, &echo};
    o.ask_download = [](QWidget*) { return false; };
    MainWindow window(o);
    // Never shown: what is looked at is the placement and the save, not where a platform's
    // window frame would put the window.
    window.Start();
    EXPECT_EQ(window.geometry().topLeft(), work_area.topLeft() + QPoint(-5, 30));
    window.close();
  }
  EXPECT_EQ(GetProfileString(files.settings_file, "Options", "Left"), "65531");
  EXPECT_EQ(GetProfileString(files.settings_file, "Options", "Top"), "30");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zl
